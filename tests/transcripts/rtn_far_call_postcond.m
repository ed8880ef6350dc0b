;; Calls of label^routine and ^routine from a site that made the same call
;; before, whose postconditional makes calls of its own: one saves the
;; called routine anew with its label on another line (the call reaches
;; the label there), one is false (no call), one removes the routine
;; (<NOPGM> at the call).
;; volume: 2048
ZL
T ;called
 Q
P W "p",I Q

ZS T
ZL
T2 ;the called one, saved anew
 ;one more line
P W "P",I Q

ZS T2
ZL
U ;caller
RUN(N) N I F I=1:1:N D P^T:$$C(I),^T:I=1
 Q
C(I) I I=2 X "ZL T2 ZS T"
 I I=4 X "ZR  ZS T"
 Q I'=3

ZS U
D RUN^U(3) W !
D RUN^U(5) W !
W $D(^$ROUTINE("T")),!
