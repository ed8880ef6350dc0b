;; args: +ZVKIXX +STAPSIZE=128 +BUFFERS=64
;; volume: 8192
S N=6000,P=$J("",60),LV=$J("long",700)
S C1="S (C,E)=0,R=""^Z"",S=""M"" F  S R=$Q(@R),S=$Q(@S) Q:R=""""  S C=C+1 S:$P(R,""("",2,9)'=$P(S,""("",2,9)!(@R'=@S) E=E+1"
S C2="S:S'="""" E=E+1 S B=0,R=""^Z(""""~"""")"",S=""M(""""~"""")"" F  S R=$Q(@R,-1),S=$Q(@S,-1) Q:R=""""  S B=B+1 S:$P(R,""("",2,9)'=$P(S,""("",2,9)!(@R'=@S) E=E+1"
S C3="F K=1:1:N S:$D(^Z(K))'=$D(M(K)) E=E+1 S:$D(^Z(""s""_K))'=$D(M(""s""_K)) E=E+1"
S CHK="X C1,C2,C3 S:S'="""" E=E+1 W !,C,"" "",B,"" errors "",E"
S SUM="S (C,T)=0,R=""^Z"" F  S R=$Q(@R) Q:R=""""  S C=C+1,T=T+$L(@R)+$L(R)#1000000 W:0 R"
F I=1:1:N S K=I*4099#N+1,V=K_$E(P,1,K#37),(^Z(K),M(K))=V,(^Z("s"_K),M("s"_K))=K I K#3=0 F J="a","b","c" S (^Z(K,J),M(K,J))=J_K
F K=50:50:N S (^Z(K,"long"),M(K,"long"))=LV_K
F I=1:1:3000 S (^Z("big",I),M("big",I))=I_P,(^Z("big2",I\10,I),M("big2",I\10,I))=$S(I#100:I,1:LV)
X CHK
F R=1:1:5 F K=1:1:N S X=$D(^Z(K))+$D(^Z("s"_K))
X CHK
F I=1:1:N\2 S K=I*1777#N+1 K ^Z(K),M(K)
X CHK
F I=1:1:N S K=I*2003#N+1 K ^Z("s"_K),M("s"_K) I I#500=0 X CHK
K ^Z("big"),M("big") X CHK
K ^Z("big2",150),M("big2",150) X CHK
K ^Z("big2"),M("big2") X CHK
F K=1:1:N I $D(M(K)) S (^Z(K,"new"),M(K,"new"))=K_P
X CHK
F K=N:-1:1 I K#4 K ^Z(K),M(K)
X CHK
X SUM W !,C," ",T
;; restart
S SUM="S (C,T)=0,R=""^Z"" F  S R=$Q(@R) Q:R=""""  S C=C+1,T=T+$L(@R)+$L(R)#1000000"
X SUM W !,C," ",T
K ^Z W !,$D(^Z),$Q(^Z)
