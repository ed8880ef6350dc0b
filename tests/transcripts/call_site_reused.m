;; A far call whose actuals run many far calls of other routines: the
;; call-site entry the outer call found may be taken by one of them, and
;; the outer call must still reach its own target.
;; volume: 4096
ZL
CH ;
Z() Q 1

ZS CH
ZL
CX ;
P1(A) W "right " Q

ZS CX
ZL
CG ;
G(A) N X
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 S X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH(),X=$$Z^CH()
 Q 1

ZS CG
F I=1:1:3 D P1^CX($$G^CG(1))
S Y=0 F I=1:1:3 S Y=Y+$$G^CG($$G^CG(1))
W Y,!
