;; Calls of a stored routine's labels while earlier calls are remembered:
;; a new version saved under the same name (labels on other lines), a
;; removed routine, and calls from inside the routine.
;; volume: 2048
ZL
S ;first
A() Q "a1"
B() Q "b1"
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$A_$$B
 Q R

ZS S
W $$A^S,$$B^S,$$RUN^S(2)
F I=1:1:3 W $$B^S
ZR
ZL
S ;second
 ;one more line
B() Q "b2"
A() Q "a2"
RUN(N) Q N_$$A_$$B

ZS S
W $$A^S,$$B^S,$$RUN^S(2)
ZR  ZS S
W $$A^S
W $$B^S
