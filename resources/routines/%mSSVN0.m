%mSSVN0	;^$DEVICE(number,name): the devices of the system
	Q
BUILD	N %mI F %mI=1:1:$L(%mT,";") D ONE($P(%mT,";",%mI))
	Q
ONE(%mE)	;one device: number,class,$X,$Y
	Q:%mE=""  S %mS(+%mE)="",%mS(+%mE,"CLASS")=$P(%mE,",",2),%mS(+%mE,"X")=$P(%mE,",",3),%mS(+%mE,"Y")=$P(%mE,",",4)
	Q
DATA(%mT)	Q $$A^%mSSVNX("DATA","%mSSVN0",,,%mT)
GET(%mT)	Q $$A^%mSSVNX("GET","%mSSVN0",,,%mT)
VALUE(%mT)	Q $$A^%mSSVNX("VALUE","%mSSVN0",,,%mT)
ORDER(%mD,%mT)	Q $$A^%mSSVNX("ORDER","%mSSVN0","DEVICE",%mD,%mT)
NEXT(%mD,%mT)	Q $$A^%mSSVNX("NEXT","%mSSVN0","DEVICE",%mD,%mT)
QUERY(%mD,%mT)	Q $$A^%mSSVNX("QUERY","%mSSVN0","DEVICE",%mD,%mT)
MERGEOUT(%mP,%mT)	D OUT^%mSSVNX("%mSSVN0",%mP,%mT) Q
