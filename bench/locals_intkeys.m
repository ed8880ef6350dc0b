;; Local fetches by small integer subscripts, in key order: 10,000,000
;; fetches over an array of 1,000 keys, then 10,000,000 over one of
;; 1,000,000 keys, and 3,000,000 over the 1,000 levels of 1,000 keys of a
;; two-level array; prints the sum of the values fetched.
;; args: +PARTSIZE=131072
S T=0 F I=1:1:1000 S A(I)=I
F R=1:1:10000 F I=1:1:1000 S T=T+A(I)
K A F I=1:1:1000000 S A(I)=I
F R=1:1:10 F I=1:1:1000000 S T=T+A(I)
K A F R=1:1:1000 F I=1:1:1000 S A(R,I)=I
F Z=1:1:3 F R=1:1:1000 F I=1:1:1000 S T=T+A(R,I)
W T
