%mSSVN8	;^$CHARACTER(set,name): the character set of the system
	Q
BUILD	N %mI S %mS("M")="" F %mI="COLLATE","IDENT","INPUT","OUTPUT","PATCODE" S %mS("M",%mI)=""
	Q
DATA()	Q $$A^%mSSVNX("DATA","%mSSVN8")
GET()	Q $$A^%mSSVNX("GET","%mSSVN8")
VALUE()	Q $$A^%mSSVNX("VALUE","%mSSVN8")
ORDER(%mD)	Q $$A^%mSSVNX("ORDER","%mSSVN8","CHARACTER",%mD)
NEXT(%mD)	Q $$A^%mSSVNX("NEXT","%mSSVN8","CHARACTER",%mD)
QUERY(%mD)	Q $$A^%mSSVNX("QUERY","%mSSVN8","CHARACTER",%mD)
MERGEOUT(%mP)	D OUT^%mSSVNX("%mSSVN8",%mP) Q
