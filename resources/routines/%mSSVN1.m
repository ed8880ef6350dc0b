%mSSVN1	;^$GLOBAL(name): the globals of the UCI, each with the $DATA of the global
	Q
DATA()	Q:'$0 $S($$NX("",1)="":0,1:10) Q:$0>1 0 Q $$DATA1
GET()	Q:'$$DATA1 "" Q $D(@("^"_$1))
VALUE()	ZT:($0'=1)!'$$DATA1 4:1 Q $D(@("^"_$1))
ORDER(D)	Q:$0'=1 "" Q $$NX($1,D)
NEXT(D)	Q:$0'=1 -1 N N S N=$$NX($S($1=-1:"",1:$1),D) Q $S(N="":-1,1:N)
QUERY(D)	N N S N=$S('$0:$S(D<0:"",1:$$NX("",1)),($0>1)&(D<0)&$$DATA1:$1,1:$$NX($1,D))
	Q $S(N="":"",1:"^$GLOBAL("""_N_""")")
MERGEOUT(T)	N N I $0=1,$$DATA1 S N=$D(@("^"_$1)) S @T=N
	I '$0 S N=$$NX("",1) F  Q:N=""  S @$NA(@T@(N))=$D(@("^"_N)),N=$$NX(N,1)
	Q
DATA1()	Q:'$$OK($1) 0 Q $D(@("^"_$1))>0
OK(S)	Q S?1(1"%",1A).7AN
NX(S,D)	;the global name after S (before it when D<0); "" starts at the end
	N G,N
	I S="",D<0 S G="^zzzzzzzz" Q:$D(@G) "zzzzzzzz" Q $O(@G,-1)
	I S="" Q $S($D(^%):"%",1:$O(^%))
	I $$OK(S) S G="^"_S Q $O(@G,D)
	S N=$$NX("",1),G="" F  Q:N=""!'(S]N)  S G=N,N=$$NX(N,1)
	Q $S(D<0:G,1:N)
