;; Globals on a fresh volume: 100,000 SETs of one global, an $ORDER walk
;; over them reading each value, a $QUERY walk, then a KILL of the whole.
;; volume: 16384
F I=1:1:100000 S ^B(I)="value "_I
S N=0,K="" F  S K=$O(^B(K)) Q:K=""  S N=N+$L(^B(K))
S C=0,R="^B" F  S R=$Q(@R) Q:R=""  S C=C+1
W N," ",C
K ^B W " ",$D(^B)
