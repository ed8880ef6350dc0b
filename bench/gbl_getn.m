;; Fetches of globals with numeric subscripts on a fresh volume: 100,000
;; SETs, then 1,000,000 fetches in order and scattered; prints the sum.
;; volume: 65536
F I=1:1:100000 S ^N(I)=I
S T=0 F R=1:1:5 F I=1:1:100000 S T=T+^N(I)
F I=1:1:500000 S T=T+^N(I*7919#100000+1)
W T
