;; volume: 4096
K ^W S N=0 F I=1:1:40 F J=1:1:25 S N=N+1,^W(I,J)=I*J S:J#5=0 ^W(I,J,"s",J)=$J(J,J*10) S:J=7 ^W(I,"k"_I)=I
S C=0,R="^W" F  S R=$Q(@R) Q:R=""  S C=C+1
W C
K ^M M ^M(1)=^W S (C,BAD)=0,R="^W" F  S R=$Q(@R) Q:R=""  S C=C+1,T="^M(1,"_$P(R,"(",2,99) S:$G(@T)'=@R BAD=BAD+1
W C," ",BAD," ",$D(^M(0))," ",$D(^M(2))
S C=0,R="^M" F  S R=$Q(@R) Q:R=""  S C=C+1
W C
K L M L("x")=^W S (C,BAD)=0,R="^W" F  S R=$Q(@R) Q:R=""  S C=C+1,T="L(""x"","_$P(R,"(",2,99) S:$G(@T)'=@R BAD=BAD+1
W C," ",BAD
S C=0,R="L" F  S R=$Q(@R) Q:R=""  S C=C+1
W C
K ^M2 M ^M2=L("x") S (C,BAD)=0,R="^W" F  S R=$Q(@R) Q:R=""  S C=C+1,T="^M2("_$P(R,"(",2,99) S:$G(@T)'=@R BAD=BAD+1
W C," ",BAD
M ^W(41)=^W(40) W $D(^W(41)),^W(41,25)," ",$L(^W(41,25,"s",25))
