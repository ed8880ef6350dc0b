%mSSVN3	;^$LOCK(name): the names held, with their count, type and owner
	Q
BUILD	N %mI F %mI=1:1:$L(%mT,$C(10)) D:$P(%mT,$C(10),%mI)]"" ONE($P(%mT,$C(10),%mI))
	Q
ONE(%mE)	;one entry: type,count,own,name
	N %mL S %mL=$P(%mE,",",4,$L(%mE,",")),%mS(%mL)=$P(%mE,",",2)
	S %mS(%mL,"TYPE")=$S(+%mE=1:"LOCK",1:"ZALLOCATE"),%mS(%mL,"OWNER")=$S($P(%mE,",",3):$J,1:"")
	Q
DATA(%mT)	Q $$A^%mSSVNX("DATA","%mSSVN3",,,%mT)
GET(%mT)	Q $$A^%mSSVNX("GET","%mSSVN3",,,%mT)
VALUE(%mT)	Q $$A^%mSSVNX("VALUE","%mSSVN3",,,%mT)
ORDER(%mD,%mT)	Q $$A^%mSSVNX("ORDER","%mSSVN3","LOCK",%mD,%mT)
NEXT(%mD,%mT)	Q $$A^%mSSVNX("NEXT","%mSSVN3","LOCK",%mD,%mT)
QUERY(%mD,%mT)	Q $$A^%mSSVNX("QUERY","%mSSVN3","LOCK",%mD,%mT)
MERGEOUT(%mP,%mT)	D OUT^%mSSVNX("%mSSVN3",%mP,%mT) Q
