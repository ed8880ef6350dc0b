;; args: +ZVKIXX
;; volume: 4096
F I=1:1:3001 S J=I*7#3001 S:J#5 ^SC(J)="node "_J
S T=0,N=0 F I=1:1:3001 S J=I*13#3001 S V=$G(^SC(J)) S:V'="" T=T+$P(V," ",2),N=N+1
W T," ",N
S T=0 F I=1:1:3001 S J=I*11#3001 S T=T+$D(^SC(J))
W " ",T
S T=0 F I=1:1:300 S J=I*17#3001,K=J+1 S T=T+$L($G(^SC(J)))+$L($G(^SC(K))) S ^SC(K)=$G(^SC(K))_"+"
W " ",T," ",^SC(2),"|",$D(^SC(5)),"|",^SC(1+(17*4#3001))
