%mSSVN4	;^$ROUTINE(name): the routines stored in the UCI
	Q
BUILD	N %mI F %mI=1:1:$L(%mT,",") S:$P(%mT,",",%mI)]"" %mS($P(%mT,",",%mI))=""
	Q
DATA(%mT)	Q $$A^%mSSVNX("DATA","%mSSVN4",,,%mT)
GET(%mT)	Q $$A^%mSSVNX("GET","%mSSVN4",,,%mT)
VALUE(%mT)	Q $$A^%mSSVNX("VALUE","%mSSVN4",,,%mT)
ORDER(%mD,%mT)	Q $$A^%mSSVNX("ORDER","%mSSVN4","ROUTINE",%mD,%mT)
NEXT(%mD,%mT)	Q $$A^%mSSVNX("NEXT","%mSSVN4","ROUTINE",%mD,%mT)
QUERY(%mD,%mT)	Q $$A^%mSSVNX("QUERY","%mSSVN4","ROUTINE",%mD,%mT)
MERGEOUT(%mP,%mT)	D OUT^%mSSVNX("%mSSVN4",%mP,%mT) Q
