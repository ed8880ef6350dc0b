%mSSVN1	;^$GLOBAL(name): the globals of the UCI, each with the $DATA of the global
	Q
DATA()	Q:'$0 $S($$NX("",1)="":0,1:10) Q:$0>1 0 Q $$HAS
GET()	Q:'$$HAS "" Q $D(@("^"_$1))
VALUE()	ZT:($0'=1)!'$$HAS 4:1 Q $D(@("^"_$1))
ORDER(%mD)	Q:$0'=1 "" Q $$NX($1,%mD)
NEXT(%mD)	Q:$0'=1 -1 N %mN S %mN=$$NX($S($1=-1:"",1:$1),%mD) Q $S(%mN="":-1,1:%mN)
QUERY(%mD)	N %mN S %mN=$S('$0:$S(%mD<0:"",1:$$NX("",1)),($0>1)&(%mD<0)&$$HAS:$1,1:$$NX($1,%mD))
	Q $S(%mN="":"",1:"^$GLOBAL("""_%mN_""")")
MERGEOUT(%mP)	N %mN I $0=1,$$HAS S @%mP=$D(@("^"_$1))
	I '$0 S %mN=$$NX("",1) F  Q:%mN=""  S @$NA(@%mP@(%mN))=$D(@("^"_%mN)),%mN=$$NX(%mN,1)
	Q
HAS()	;whether the global $1 exists
	Q:$1'?1(1"%",1A).7AN 0 Q $D(@("^"_$1))>0
NX(%mS,%mD)	;the global name after %mS (before it when %mD<0); "" starts at the end
	N %mG,%mN
	I %mS="",%mD<0 S %mG="^zzzzzzzz" Q:$D(@%mG) "zzzzzzzz" Q $O(@%mG,-1)
	I %mS="" Q $S($D(^%):"%",1:$O(^%))
	I %mS?1(1"%",1A).7AN S %mG="^"_%mS Q $O(@%mG,%mD)
	S %mN=$$NX("",1),%mG="" F  Q:%mN=""!'(%mS]%mN)  S %mG=%mN,%mN=$$NX(%mN,1)
	Q $S(%mD<0:%mG,1:%mN)
