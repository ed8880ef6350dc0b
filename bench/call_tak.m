;; Extrinsic calls with three formals: Takeuchi's function tak(18,12,6)
;; by $$ (63,609 calls) run 8 times; prints the sum of the results.
T(X,Y,Z)	Q:Y'<X Z  Q $$T($$T(X-1,Y,Z),$$T(Y-1,Z,X),$$T(Z-1,X,Y))
S S=0 F I=1:1:8 S S=S+$$T(18,12,6)
W S
