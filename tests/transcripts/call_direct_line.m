;; Calls from direct-mode lines of labels in the routine buffer, which keep
;; the callee's local-name slots from one call to the next: by-reference
;; calls repeated after a KILL of the names, after KILL of everything, after
;; a NEW of the formal's name in between, a different line with other
;; names, an XECUTE of the call, a GOTO from the callee to a stored routine
;; of more names, the buffer reloaded by ZLOAD after ZSAVE, and the buffer
;; replaced by one whose formals lie in other slots.
;; volume: 2048
ZL
OTHER ;many names
 S A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,II=9,JJ=10,KK=11,LL=12,MM=13,NN=14,OO=15,PP=16,QQ=17,RR=18,SS=19,TT=20
 S Z=A+B+C+D+E+F+G+H+II+JJ+KK+LL+MM+NN+OO+PP+QQ+RR+SS+TT
 Q

ZS OTHER
ZR
R(X)	S X=X+1 Q
T(X,W)	S X=X_W Q
J	S X="j" G ^OTHER
S Y=0 F I=1:1:3 D R(.Y)
W Y
K Y S Y=10 F I=1:1:3 D R(.Y)
W Y," ",$D(X)
K  S Y=20 F I=1:1:3 D R(.Y)
W Y," ",$D(X)
S X="outer",Y=0 F I=1:1:3 D R(.Y)
W X," ",Y
N X S X="kept",Y=0 F I=1:1:3 D R(.Y)
W X," ",Y
S V="" F I=1:1:3 D T(.V,I)
W V," ",X
X "F I=1:1:3 D R(.Y),T(.V,I)"
W Y," ",V
K Z D J W Z," ",X K Z D J W Z," ",X
ZS BUF
ZR
ZL BUF
S Y=0 F I=1:1:2 D R(.Y)
W Y
ZR
Q	Q
R(W,X)	S W=W*2,X=X+1 Q
S Y=0,P=1 F I=1:1:3 D R(.P,.Y)
W P," ",Y
F I=1:1:3 D R(.P,.Y)
W P," ",Y," ",X
