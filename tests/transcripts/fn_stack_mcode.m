;; volume: 2048
;; $STACK(n,"MCODE") of each kind of level: a routine level gives its current
;; line as $TEXT gives it (also in a called level and after an error), an
;; XECUTE level its text, direct mode the typed line.  The same routine
;; stored and run from the database gives the same texts.
ZL
ML	W $ST($ST,"MCODE"),"|",$ST($ST-1,"MCODE") Q
	W "second ",$ST($ST,"MCODE") D ML Q
P(A)	Q $ST($ST,"MCODE")
 	Q
T	N $ET S $ET="D TR" W 1/0
TR	W $ST(1,"MCODE"),"|",$ST(1,"ECODE"),"|",$ST(1,"PLACE") S $EC="" Q

D ML
D ML+1
W $$P(1)
D T
X "D ML"
X "W $ST(1,""MCODE"")"
W $ST(0,"MCODE")
W $ST($ST,"MCODE")
W $T(ML),"|",$T(P)
ZS MC
ZR
D ML^MC
D ML+1^MC
W $$P^MC(1)
D T^MC
X "D ML^MC"
