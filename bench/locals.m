;; Local arrays: 200,000 SETs in order and 200,000 scattered, then an
;; $ORDER walk over each.
;; args: +PARTSIZE=65535
F I=1:1:200000 S A(I)=I
F I=1:1:200000 S B(I*7919#200000)=I
S N=0,K="" F  S K=$O(A(K)) Q:K=""  S N=N+A(K)
S M=0,K="" F  S K=$O(B(K)) Q:K=""  S M=M+1
W N," ",M
