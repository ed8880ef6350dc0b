;; Far calls of a routine whose levels bind their names in the slot table
;; the job keeps for that routine, taken only while no level holds it:
;; recursion into the routine by far calls, a call back into it from
;; another routine while a lower level of it still runs, an XECUTE in one
;; of its levels calling it again, an error unwinding through its levels
;; to a $ETRAP, a GOTO out of one of its levels into another routine, and
;; the caller's routine name and names after each return.
;; volume: 2048
ZL
KS ;kept
 Q
SUM(N) Q:N=0 0  Q N+$$SUM^KS(N-1)
CAT(N) N V S V=N Q:N=0 "|"  Q V_$$CAT^KS(N-1)_V
OUT(X) N V S V="o"_X S W=$$IN^OT(X) Q V_W
BACK(X) Q "b"_X_$T(+0)
XE(N) N V S V=N X "S V=V_$$SUM^KS(3)" Q V
ERR(N) N V S V=N Q:N=0 1/0  Q $$ERR^KS(N-1)
GO(X) S R=R_"go"_X G ^OT
NM() Q $T(+0)

ZS KS
ZL
OT ;other
 S R=R_"ot" Q
IN(X) Q $$BACK^KS(X)_$T(+0)
TRAP(N) N $ET S $ET="S $EC="""" Q ""t"""
 Q $$ERR^KS(N)

ZS OT
F I=1:1:3 W $$SUM^KS(I)," ",$$CAT^KS(I)," "
W !
F I=1:1:2 W $$OUT^KS(I)," "
W !
F I=1:1:2 W $$XE^KS(I)," "
W !
F I=1:1:2 W $$TRAP^OT(I)," ",$$SUM^KS(4)," ",$$CAT^KS(2)," "
W !
S R="" F I=1:1:2 D GO^KS(I) S R=R_" "
W R,!
F I=1:1:2 W $$NM^KS,$$IN^OT(I),$$NM^KS," "
W !
