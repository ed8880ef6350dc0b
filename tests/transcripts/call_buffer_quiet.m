;; DOs from direct-mode lines of labels of the routine buffer whose actuals
;; are names passed by reference (one, or two bound to different names),
;; called again and again through the site's remembered entry; and an
;; actual whose extrinsic, in a stored routine, would insert a line into
;; the buffer before the label, which the buffer refuses while the call is
;; being made.
;; volume: 2048
ZL
ZIB ;inserts a line at the top of the routine buffer
 Q
I() ZI " ;moved":+0 Q "i"

ZS ZIB
ZR
C(X,Y)	S X=X_Y_"c" Q
D(X)	S X=X_"d" Q
S V="" F K=1:1:3 D C(.V,$$I^ZIB())
W V,!
S V="" F K=1:1:3 D D(.V)
W V,!
S V="x",W="y" F K=1:1:2 D C(.V,.W)
W V," ",W,!
ZP
