;; args: +ZVKIXX +STAPSIZE=128 +BUFFERS=64
;; volume: 8192
S N=24000,P=$J("",40)
S C1="S (C,E)=0 F K=0:1:N-1 S D=$D(^X(K)) S:D'=$D(L(K)) E=E+1 I D S C=C+1 S:^X(K)'=L(K) E=E+1"
S C2="S F=0,K="""",J=-1 F  S K=$O(^X(K)) Q:K=""""  S F=F+1 S:K'>J!'$D(L(K)) E=E+1 S J=K"
S C3="S B=0,K="""",J=N F  S K=$O(^X(K),-1) Q:K=""""  S B=B+1 S:K'<J!'$D(L(K)) E=E+1 S J=K"
S C4="S Q=0,R=""^Y"",S=""M"" F  S R=$Q(@R),S=$Q(@S) Q:R=""""  S Q=Q+1 S:$P(R,""("",2,9)'=$P(S,""("",2,9)!(@R'=@S) E=E+1"
S C5="S:S'="""" E=E+1 S V=0,R=""^Y(""""~"""")"",S=""M(""""~"""")"" F  S R=$Q(@R,-1),S=$Q(@S,-1) Q:R=""""  S V=V+1 S:$P(R,""("",2,9)'=$P(S,""("",2,9)!(@R'=@S) E=E+1"
S CHK="X C1,C2,C3,C4,C5 S:S'="""" E=E+1 W !,C,"" "",F,"" "",B,"" "",Q,"" "",V,"" errors "",E"
F I=1:1:N S K=I*7919#N,L(K)=K*3_"|"_$E(P,1,K#17),^X(K)=L(K),(M("k"_K,K#5),^Y("k"_K,K#5))=K_$E(P,1,K#11)
X CHK X CHK
F K=0:7:N-1 K ^X(K),L(K),^Y("k"_K),M("k"_K)
X CHK X CHK
F K=0:1:N-1 I K#7'=3 K ^X(K),L(K),^Y("k"_K),M("k"_K)
X CHK X CHK
F K=N-1:-2:0 S L(K)=K_$E(P,1,K#29),^X(K)=L(K),(M("k"_K,K#3),^Y("k"_K,K#3))=K
X CHK X CHK
F K=1:2:N-1 K ^X(K),L(K)
X CHK
F K=N\4:1:N\2 K ^X(K),L(K),^Y("k"_K),M("k"_K)
X CHK X CHK
W !,$D(^X),$D(^Y),$O(^X("")),"|",$O(^X(""),-1),"|",$Q(^Y),"|",$Q(^Y("~"),-1)
