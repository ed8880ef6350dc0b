;; Formal parameters and NEW inside called levels: by value and by reference,
;; names that did not exist, KILL, NEW and exclusive NEW of formals, errors
;; and GOTO leaving a level, QUIT from nested FOR, $QUIT, recursion.
V(A)	S A=9 Q
R(A)	S A=$G(A)+1 Q
R2(A)	S A=A*10 Q
SW(Y,X)	S Y=Y+100,X=X+200 Q
KV(A)	K A Q
NF(A)	N A S A=7 Q
NF3(A)	D N3 S A=A+1 Q
N3	N A S A=100 Q
QQ()	W $QUIT Q:$QUIT 1 Q
QZ	W $QUIT Q
E(A)	S A=3 W 1/0 Q
EN	N B S B=2 W 1/0 Q
E2(A)	S A=2 W 1/0 Q
G1(A)	S A=A+1 G G2
G2	S A=A*10 W A," " Q
FQ(N)	S C=0 F I=1:1:3 F J=1:1:3 S C=C+1 I J=2 Q
	Q C+N
KA(A)	K  Q
XN(A)	N (A) S B=2,A=A+1 W A," " Q
F(N)	Q:N<2 N  Q $$F(N-1)+$$F(N-2)
T(A,B,C)	Q $D(A)_$D(B)_$D(C)
S A=1 D V(A) W A
S X=1 D R(.X) W X
K A D V(5) W $D(A) D V(6) W $D(A) S A=3 W A
K  D V(5) ZW  W "|"
S A=1 D R2(.A) W A
S X=1,Y=2 D SW(.X,.Y) W X," ",Y
S A=5 D KV(1) W A D KV(.A) W $D(A)
S A=5 D NF(1) W A S Z=5 D NF(.Z) W " ",Z
S A=1 D NF3(.A) W A
W $$QQ() D QZ
S A=1 D E(2)
W A
S B=1 D EN
W B
S C=1 D E2(.C)
W C
S A=1 D G1(5) W A
S N=7 W $$FQ(10)," ",N
S A=1 D KA(2) W A
K B S A=1 D XN(5) W A,$D(B)
S N="n" W $$F(15)," ",N
K Z D R(.Z) W Z D R(.Z) W Z
S B=2 W $$T(,.B),$$T(1,,3),$$T()
