;; Levels: 300,000 extrinsic calls with a parameter, 300,000 DOs of a
;; label, XECUTE of a literal text and of a variable (its code cached after
;; the second run), and name indirection, 300,000 rounds each.
F(N)	Q N+1
A	Q
S X=0 F I=1:1:300000 S X=$$F(X)
F I=1:1:300000 D A
F I=1:1:300000 X "S Y=I"
S C="S Z=I" F I=1:1:300000 X C
S V="Y",W=0 F I=1:1:300000 S W=W+@V
W X," ",Y," ",Z," ",W
