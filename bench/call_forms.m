;; One line per call form: DO and $$ with no, one and three actuals, by
;; value and by reference, of a label of the running routine and of
;; label^routine of another stored routine, and $$ of a level that NEWs
;; four names (100 levels deep); each figure is the time of one call in
;; nanoseconds.  $H counts whole seconds, so each form runs in batches of
;; 10,000 calls from a tick until two seconds have passed, and the time of
;; a call is two seconds over the calls made, less the same for the loop
;; without the call.  The figures are wall time: on a loaded machine they
;; grow with the load.
;; volume: 4096
ZL
CG ;far callee
 Q
P Q
P1(A) Q
P3(A,B,C) Q
R(X) S X=X+1 Q
F(X) Q X+1
F3(A,B,C) Q A

ZS CG
ZL
CF ;call forms
 Q
P Q
P1(A) Q
P3(A,B,C) Q
R(X) S X=X+1 Q
Z() Q 1
F(X) Q X+1
F3(A,B,C) Q A
NW(D) N A,B,C,X S A=D,B=1,C=D,X=D Q:D=0 0  Q $$NW(D-1)+B
E(N) F I=1:1:N
 Q
DO0(N) F I=1:1:N D P
 Q
DO1(N) F I=1:1:N D P1(I)
 Q
DO3(N) F I=1:1:N D P3(1,I,2)
 Q
DOR(N) S Y=0 F I=1:1:N D R(.Y)
 Q
XF0(N) F I=1:1:N S X=$$Z()
 Q
XF1(N) S X=0 F I=1:1:N S X=$$F(X)
 Q
XF3(N) F I=1:1:N S X=$$F3(1,I,2)
 Q
NEW(N) S X="outer" F I=1:1:N/100 S Z=$$NW(99)
 Q
FDO0(N) F I=1:1:N D P^CG
 Q
FDO1(N) F I=1:1:N D P1^CG(I)
 Q
FDO3(N) F I=1:1:N D P3^CG(1,I,2)
 Q
FDOR(N) S Y=0 F I=1:1:N D R^CG(.Y)
 Q
FXF1(N) S X=0 F I=1:1:N S X=$$F^CG(X)
 Q
FXF3(N) F I=1:1:N S X=$$F3^CG(1,I,2)
 Q
RATE(L,S) N T,K X W S T=$$SECS,K=0 F  D @(L_"(10000)") S K=K+1 Q:$$SECS-T'<S
 Q K*10000/S
SECS() Q $P($H,",")*86400+$P($H,",",2)
RUN(S) N L,K,B,D,W
 S W="S T=$H F  Q:$H'=T"
 S B=1E9/$$RATE("E",S)
 F K=1:1 S L=$P($T(FORMS),";",K+1) Q:L=""  D
 . S D=1E9/$$RATE($P(L,"=",1),S)-B
 . W $P(L,"=",2,9),?24,$J(D,6,0)," ns",!
 Q
FORMS ;DO0=D P;DO1=D P1(I);DO3=D P3(1,I,2);DOR=D R(.Y);XF0=S X=$$Z();XF1=S X=$$F(X);XF3=S X=$$F3(1,I,2);NEW=$$NW(D) with N A,B,C,X;FDO0=D P^CG;FDO1=D P1^CG(I);FDO3=D P3^CG(1,I,2);FDOR=D R^CG(.Y);FXF1=S X=$$F^CG(X);FXF3=S X=$$F3^CG(1,I,2)

ZS CF
D RUN^CF(2)
