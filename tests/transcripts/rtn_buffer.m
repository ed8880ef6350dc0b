ZL
START ; a small routine
 W "start",!
SUM(A,B) Q A+B
LONGLABELNAME W "long"
 Q

ZP
ZI " W ""second"",!":START
ZI "NEW ;inserted first":+0
ZP
ZP START:SUM
ZP SUM+1
TABBED	W "typed",!
ZP LONGLABE:
ZR START+1:SUM
ZR TABBED:START
ZP
ZP NOSUCH
ZI "BAD("
ZI "X.Y W"
ZL
A W 1
B.C W 2
C W 3

ZP
ZR
ZP
W "end"
