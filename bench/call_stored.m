;; Calls of a stored routine's labels, from inside the routine and from
;; direct mode: DO of a label without and with one and three actuals (by
;; value and by reference), $$ with one formal, and a NEW in the callee,
;; 200,000 rounds each; prints the counters as the checksum.
;; volume: 4096
ZL
C ;call forms
 Q
P S K=K+1 Q
F(X) Q X+1
G(A,B,C) S K=K+A+B+C Q
R(X) S X=X+1 Q
N(D) N A,B S A=D,B=1 Q D+B
RUN S K=0,X=0,Y=0,Z=0
 F I=1:1:200000 D P
 F I=1:1:200000 S X=$$F(X)
 F I=1:1:200000 D G(1,I,2)
 F I=1:1:200000 D R(.Y)
 F I=1:1:200000 S Z=$$N(Z)
 Q

ZS C
D RUN^C W K," ",X," ",Y," ",Z,!
S K=0,X=0,Y=0,Z=0
F I=1:1:200000 D P^C
F I=1:1:200000 S X=$$F^C(X)
F I=1:1:200000 D G^C(1,I,2)
F I=1:1:200000 D R^C(.Y)
W K," ",X," ",Y
