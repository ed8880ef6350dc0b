;; Globals at scale on a fresh volume: 1,000,002 SETs of keys in scattered
;; order over a global of some 48,000 blocks, far more than the
;; buffer cache holds, then as many fetches and KILLs of single nodes, each
;; in another scattered order (I*M#P, P prime, visits every key once);
;; prints the sum fetched, the nodes counted and what is left.
;; volume: 131072
F I=1:1:1000002 S J=I*1009#1000003 S ^R(J)="value of node "_J
S T=0 F I=1:1:1000002 S J=I*2003#1000003 S T=T+$P(^R(J)," ",4)
S C=0,K="" F  S K=$O(^R(K)) Q:K=""  S C=C+1
F I=1:1:1000002 S J=I*1777#1000003 K ^R(J)
W T," ",C," ",$D(^R)
