%mSSVN1	;^$GLOBAL(name): the globals of the UCI, each with the $DATA of the global
	;%mE, when given, is the prefix of an environment's global names (^|"UCI","VOL"|): the names are read through it, by the other system when the environment names one
	Q
DATA(%mE)	Q:'$0 $S($$NX("",1)="":0,1:10) Q:$0>1 0 Q $$HAS
GET(%mE)	Q:'$$HAS "" Q $D(@($$P_$1))
VALUE(%mE)	ZT:($0'=1)!'$$HAS 4:1 Q $D(@($$P_$1))
ORDER(%mD,%mE)	Q:$0'=1 "" Q $$NX($1,%mD)
NEXT(%mD,%mE)	Q:$0'=1 -1 N %mN S %mN=$$NX($S($1=-1:"",1:$1),%mD) Q $S(%mN="":-1,1:%mN)
QUERY(%mD,%mE)	N %mN S %mN=$S('$0:$S(%mD<0:"",1:$$NX("",1)),($0>1)&(%mD<0)&$$HAS:$1,1:$$NX($1,%mD))
	Q $S(%mN="":"",1:"^$"_$E($$P,2,$L($$P))_"GLOBAL("""_%mN_""")")
MERGEOUT(%mP,%mE)	N %mN I $0=1,$$HAS S @%mP=$D(@($$P_$1))
	I '$0 S %mN=$$NX("",1) F  Q:%mN=""  S @$NA(@%mP@(%mN))=$D(@($$P_%mN)),%mN=$$NX(%mN,1)
	Q
P()	;the prefix of the global names
	Q $G(%mE,"^")
HAS()	;whether the global $1 exists
	Q:$1'?1(1"%",1A).7AN 0 Q $D(@($$P_$1))>0
NX(%mS,%mD)	;the global name after %mS (before it when %mD<0); "" starts at the end
	N %mG,%mN
	I %mS="",%mD<0 S %mG=$$P_"zzzzzzzz" Q:$D(@%mG) "zzzzzzzz" Q $O(@%mG,-1)
	I %mS="" S %mG=$$P_"%" Q $S($D(@%mG):"%",1:$O(@%mG))
	I %mS?1(1"%",1A).7AN S %mG=$$P_%mS Q $O(@%mG,%mD)
	S %mN=$$NX("",1),%mG="" F  Q:%mN=""!'(%mS]%mN)  S %mG=%mN,%mN=$$NX(%mN,1)
	Q $S(%mD<0:%mG,1:%mN)
