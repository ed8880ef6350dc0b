;; Records in a local array: 300,000 records built by string
;; concatenation, then an $ORDER walk taking them apart with $PIECE and
;; $EXTRACT, and a second walk rewriting one field of each.
;; args: +PARTSIZE=65535
F I=1:1:300000 S R(I)="NAME"_I_"^"_(I*7#1000)_"^"_$E("ABCDEFGHIJ",I#10+1)_"^"_(I#97)_"^"_$J(I,8)
S T=0,L=0,K="" F  S K=$O(R(K)) Q:K=""  S X=R(K),T=T+$P(X,"^",2)+$P(X,"^",4),L=L+$L($E(X,5,10))+$A($P(X,"^",3))
S K="" F  S K=$O(R(K)) Q:K=""  S $P(R(K),"^",3)=$E($P(R(K),"^",5),1,4)
S C=0,K="" F  S K=$O(R(K),-1) Q:K=""  S C=C+$L(R(K))
W T," ",L," ",C
