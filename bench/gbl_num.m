;; Globals with numeric subscripts on a fresh volume: 1,000,000 SETs in
;; ascending order, an $ORDER walk reading every value, a $QUERY walk,
;; then 100,000 scattered fetches.
;; volume: 65536
F I=1:1:1000000 S ^N(I)=I
S N=0,K="" F  S K=$O(^N(K)) Q:K=""  S N=N+^N(K)
S C=0,R="^N" F  S R=$Q(@R) Q:R=""  S C=C+1
S F=0 F I=1:1:100000 S F=F+^N(I*7919#1000000+1)
W N," ",C," ",F
