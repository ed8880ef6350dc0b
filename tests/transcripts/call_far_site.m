;; Calls of label^routine and ^routine, which remember where each call site
;; led and the link of the routine: the same sites after the called routine
;; was saved anew with its labels on other lines, after a label it called
;; went, after the routine went, and a direct-mode line run again after the
;; routine changed; the called levels see their own routine in $TEXT and
;; the caller's code goes on after each return.
;; volume: 2048
ZL
T ;first
 S R=R_"s" Q
A S R=R_"a" Q
B(X,Y) S Y=Y_"b"_X Q
F(X) Q "f"_X_$P($T(+1),";",2)

ZS T
ZL
M ;caller
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$F^T(I) D B^T(I,.R),A^T,^T S R=R_"."
 Q R

ZS M
W $$RUN^M(2),!
S R="" F I=1:1:2 S R=R_$$F^T(I) D A^T
W R,!
ZL
T ;second
 S R=R_"S" Q
 ;one
F(X) Q "F"_X_$P($T(+1),";",2)
A S R=R_"A" Q
B(X,Y) S Y=Y_"B"_X Q

ZS T
W $$RUN^M(2),!
S R="" F I=1:1:2 S R=R_$$F^T(I) D A^T
W R,!
ZL
T ;third
 S R=R_"3" Q
F(X) Q "3"_X
B(X,Y) S Y=Y_"3"_X Q

ZS T
W $$RUN^M(1),!
ZL T
ZR
ZS T
W $$RUN^M(1),!
W "end",!
