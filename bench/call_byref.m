;; DO with one actual by reference: 1,000,000 calls of a label that adds
;; one to its formal; prints the counter.
R(X)	S X=X+1 Q
S Y=0 F I=1:1:1000000 D R(.Y)
W Y
