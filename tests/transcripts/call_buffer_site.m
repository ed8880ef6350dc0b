;; Calls from direct-mode lines of labels in the routine buffer through the
;; line each call site remembers: an actual whose extrinsic inserts a line
;; before the label (the label moves between the site's check and the
;; call), a postconditional that is false, one that calls another label of
;; the buffer itself, the same site after ZREMOVE and after the label was
;; replaced, an error in the callee trapped by $ETRAP with a formal bound by
;; reference, and QUIT of a value from an extrinsic.
A(X)	S Y=Y_"a"_X Q
B(X)	S X=X_"b" Q
I()	ZI " ;moved":+0 Q "i"
P()	S Y=Y_"p" Q 1
E(X)	S X="changed" S Z=1/0 Q
F(X)	Q X_"f"
S Y="" F K=1:1:3 D A(K)
W Y,!
S Y="" F K=1:1:2 D A($$I())
W Y,!
S Y="" F K=1:1:3 D A(K):K#2
W Y,!
S Y="" F K=1:1:2 D A(K):$$P()
W Y,!
S V="" F K=1:1:3 D B(.V)
W V,!
S W="kept" F K=1:1:2 S $ET="S $EC="""" Q" D E(.W)
W W," ",$D(Z),!
S R="" F K=1:1:3 S R=R_$$F(K)
W R,!
ZR
A(X)	S Y=Y_"A"_X Q
S Y="" F K=1:1:2 D A(K)
W Y,!
ZR
S Y="" F K=1:1:2 D A(K)
W Y,!
