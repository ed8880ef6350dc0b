;; args: +ZVKIXX +STAPSIZE=128
;; volume: 2048
S ^X(1)="a" W ^X(1)
S ^X(2,"sub")=2.5,^X(3)=-7,^Long=$TR($J("",20000)," ","L")_"!"
F I=1:1:2000 S ^W(I)="value "_I
F I=1:1:2000 K:I#3=0 ^W(I)
S ^K(1,1)=1,^K(1,2)=2,^K(2)=2 K ^K(1)
S ^E(1)="before the error" W 1/0
H
;; restart
W ^X(1),"|",^X(2,"sub"),"|",^X(3)
W $L(^Long),"|",$E(^Long,19999,20001)
S N=0,K="" F  S K=$O(^W(K)) Q:K=""  S N=N+1
W N,"|",^W(1),"|",^W(2000),"|",$D(^W(3)),$D(^W(1998))
W $D(^K),$D(^K(1)),$D(^K(1,1)),$D(^K(2))
W ^E(1)
S K="A" F  S K=$O(@("^"_K)) Q:K=""  W K," "
S ^X(1)="b" K ^W
;; restart
W ^X(1),"|",$D(^W),"|",$O(^V),"|",$D(^Long)
