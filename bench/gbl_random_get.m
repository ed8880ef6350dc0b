;; Fetches at scale, the twin of gbl_random: the same 1,000,002 SETs of
;; keys in scattered order on a fresh volume (a global of some 48,000
;; blocks, far more than the buffer cache holds), then two rounds of
;; fetches of every key, each round in another scattered order; prints the
;; sum fetched.
;; volume: 131072
F I=1:1:1000002 S J=I*1009#1000003 S ^R(J)="value of node "_J
S T=0 F I=1:1:1000002 S J=I*2003#1000003 S T=T+$P(^R(J)," ",4)
F I=1:1:1000002 S J=I*1777#1000003 S T=T+$P(^R(J)," ",4)
W T
