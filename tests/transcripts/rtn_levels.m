ZL
MAIN ; entry points
 W "main",!
 D SUB W "back",!
 Q
SUB W "in sub",! Q
ADD(A,B) Q A+B
TWICE(X) S X=X*2 Q
LOOP ; dots
 F I=1:1:3 D
 . W I
 W ! Q
JUMP W "jump" G MAIN+1

D MAIN
D SUB
W $$ADD(2,3)
S Y=5 D TWICE(.Y) W Y
D LOOP
D JUMP
G SUB
D NOSUCH
D +0
D SUB+9
D ^NOSUCH
ZI " W 99":+0
D +1
ZP +1:MAIN
