;; Globals with string subscripts on a fresh volume: 1,000,000 SETs of
;; two-level string keys (made in scattered order), an $ORDER walk over
;; both levels reading every value, then a $QUERY walk.
;; volume: 65536
F I=1:1:1000000 S J=I*7919#1000000 S ^S("K"_(J\1000),"V"_(J#1000))=J
S N=0,A="" F  S A=$O(^S(A)) Q:A=""  S B="" F  S B=$O(^S(A,B)) Q:B=""  S N=N+^S(A,B)
S C=0,R="^S" F  S R=$Q(@R) Q:R=""  S C=C+1
W N," ",C
