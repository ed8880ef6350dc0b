;; Calls of a label of the running routine with parameters, which remember
;; where each call site led: the same site after the routine was saved anew
;; with its labels on other lines, two routines with the same calling code,
;; the routine buffer changed between calls, XECUTE texts that differ only
;; in the label, a false postconditional, a label that is missing, and calls
;; of another routine by its name alone, by label and offset, and by a
;; label it lacks.
;; volume: 2048
ZL
P ;first
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$A(I) D B(I,.R)
 Q R
A(X) Q "a"_X
B(X,Y) S Y=Y_"b"_X Q

ZS P
ZL
Q ;same calling code, labels further down
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$A(I) D B(I,.R)
 Q R
 ;one
 ;two
A(X) Q "A"_X
B(X,Y) S Y=Y_"B"_X Q

ZS Q
W $$RUN^P(3),"|",$$RUN^Q(3),"|",$$RUN^P(2),!
ZL
P ;second: the labels move and change
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$A(I) D B(I,.R)
 Q R
B(X,Y) S Y=Y_"y"_X Q
 ;between
A(X) Q "x"_X

ZS P
W $$RUN^P(3),"|",$$RUN^Q(1),!
ZR
ZI "C F I=1:1:3 W $$D(I) D E(I)"
ZI " Q"
ZI "D(X) Q ""d""_X"
ZI "E(X) W ""e"",X,"" "" Q"
D C
ZR
ZI "C F I=1:1:3 W $$D(I) D E(I)"
ZI " Q"
ZI "E(X) W ""E"",X,"" "" Q"
ZI "D(X) Q ""D""_X"
D C
ZL
S ;xecute, postconditionals and missing labels
RUN N I,T F I=1:1:4 S T=$S(I#2:"D L1(I)",1:"D L2(I)") X T
 W !
 S K=0 F I=1:1:3 D L1($$K):I=2
 W " k=",K,!
 F I=1:1:2 D L3(I)
 Q
L1(X) W "one",X," " Q
L2(X) W "two",X," " Q
K() S K=K+1 Q K

ZS S
D RUN^S
W "after"
D ^S W "start",!
D RUN+2^S W "offset",!
D NOPE^S W "no",!
W $$A^P(4),!
