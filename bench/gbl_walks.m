;; An $ORDER walk over string subscripts with a sorts-after test per step:
;; 100,000 nodes walked 10 times, each key tested with ]] against a fixed
;; key; prints the count.
;; volume: 65536
F I=1:1:100000 S ^W("K"_(I*7919#100000))=I
S C=0 F R=1:1:10 S K="" F  S K=$O(^W(K)) Q:K=""  S:K]]"K50000" C=C+1
W C
