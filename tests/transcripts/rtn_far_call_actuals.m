;; Calls of another routine by label^routine from a site that made the
;; same call before, whose own actual list removes a routine: another one
;; (the call still reaches its label), then the called one (<NOPGM> at the
;; call); afterwards the routine saved anew with its label on another line.
;; volume: 2048
ZL
T ;called
 Q
F(X) Q "t"_X

ZS T
ZL
V ;removed by a call's actual
 Q

ZS V
ZL
U ;caller
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$F^T($$ARG(I))_" "
 Q R
ARG(I) I I=2 X "ZR  ZS V"
 I I=3 X "ZR  ZS T"
 Q I

ZS U
W $$RUN^U(1),$$RUN^U(1),!
W $$RUN^U(2),!
W $$RUN^U(4),!
W $T(+1^U),$D(^$ROUTINE("T")),$D(^$ROUTINE("V")),!
ZL
T ;called, saved anew
 ;one more line
F(X) Q "T"_X

ZS T
W $$RUN^U(2),!
