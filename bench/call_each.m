;; The call forms of call_forms.m by a fixed count instead of the clock, so
;; that bench/instr can count their instructions: DO and $$ with no, one
;; and three actuals, by value and by reference, of a label of the running
;; routine and of label^routine of another stored routine, 100,000 calls
;; each, and $$ of a level that NEWs four names 100 levels deep, 1,000
;; times; prints the sums, which must not change.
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
CE ;call forms by count
 Q
P Q
P1(A) Q
P3(A,B,C) Q
R(X) S X=X+1 Q
Z() Q 1
F(X) Q X+1
F3(A,B,C) Q A
NW(D) N A,B,C,X S A=D,B=1,C=D,X=D Q:D=0 0  Q $$NW(D-1)+B
RUN(N) N I,X,Y,Z,S
 F I=1:1:N D P
 F I=1:1:N D P1(I)
 F I=1:1:N D P3(1,I,2)
 S Y=0 F I=1:1:N D R(.Y)
 S S=Y
 F I=1:1:N S X=$$Z()
 S X=0 F I=1:1:N S X=$$F(X)
 S S=S+X
 F I=1:1:N S X=$$F3(1,I,2)
 S S=S+X
 S X="outer" F I=1:1:N/100 S Z=$$NW(99)
 S S=S+Z
 F I=1:1:N D P^CG
 F I=1:1:N D P1^CG(I)
 F I=1:1:N D P3^CG(1,I,2)
 S Y=0 F I=1:1:N D R^CG(.Y)
 S S=S+Y
 S X=0 F I=1:1:N S X=$$F^CG(X)
 S S=S+X
 F I=1:1:N S X=$$F3^CG(1,I,2)
 S S=S+X
 Q S

ZS CE
W $$RUN^CE(100000)
