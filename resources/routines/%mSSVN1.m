%mSSVN1	;^$GLOBAL(name): the globals of the UCI, each with the $DATA of the global
	;A subscript is a global's name with its caret ("^G1"), as $ORDER gives it; any other text names no global and only takes its place in the order
	;%mE, when given, is the prefix of an environment's global names (^|"UCI","VOL"|): the names are read through it, by the other system when the environment names one
	Q
DATA(%mE)	Q:'$0 $S($$NX("",1)="":0,1:10) Q:$0>1 0 Q $$HAS
GET(%mE)	Q:'$$HAS "" Q $D(@$$G($1))
VALUE(%mE)	ZT:($0'=1)!'$$HAS 4:1 Q $D(@$$G($1))
ORDER(%mD,%mE)	Q:$0'=1 "" Q $$NX($1,%mD)
NEXT(%mD,%mE)	Q:$0'=1 -1 N %mN S %mN=$$NX($S($1=-1:"",1:$1),%mD) Q $S(%mN="":-1,1:%mN)
QUERY(%mD,%mE)	N %mN S %mN=$S('$0:$S(%mD<0:"",1:$$NX("",1)),($0>1)&(%mD<0)&$$HAS:$1,1:$$NX($1,%mD))
	Q $S(%mN="":"",1:"^$"_$E($$P,2,$L($$P))_"GLOBAL("""_%mN_""")")
MERGEOUT(%mP,%mE)	N %mN I $0=1,$$HAS S @%mP=$D(@$$G($1))
	I '$0 S %mN=$$NX("",1) F  Q:%mN=""  S @$NA(@%mP@(%mN))=$D(@$$G(%mN)),%mN=$$NX(%mN,1)
	Q
P()	;the prefix of the global names
	Q $G(%mE,"^")
G(%mS)	;the global that subscript %mS names, through the prefix
	Q $$P_$E(%mS,2,$L(%mS))
HAS()	;whether the global $1 exists
	Q:'$$NM($1) 0 Q $D(@$$G($1))>0
NM(%mS)	;whether %mS is a subscript that names a global
	Q %mS?1"^"1(1"%",1A).7AN
NX(%mS,%mD)	;the subscript after %mS (before it when %mD<0); "" starts at the end
	N %mG,%mN
	I %mS="",%mD<0 S %mG=$$P_"zzzzzzzz" Q:$D(@%mG) "^zzzzzzzz" S %mN=$O(@%mG,-1) Q $S(%mN="":"",1:"^"_%mN)
	I %mS="" S %mG=$$P_"%" Q:$D(@%mG) "^%" S %mN=$O(@%mG) Q $S(%mN="":"",1:"^"_%mN)
	I $$NM(%mS) S %mN=$O(@$$G(%mS),%mD) Q $S(%mN="":"",1:"^"_%mN)
	S %mN=$$NX("",1),%mG="" F  Q:%mN=""!'(%mS]%mN)  S %mG=%mN,%mN=$$NX(%mN,1)
	Q $S(%mD<0:%mG,1:%mN)
