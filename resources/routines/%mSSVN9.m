%mSSVN9	;^$SYSTEM(system,name): the values of the system
	Q
BUILD	S %mS($SY)="",%mS($SY,"VERSION")=$ZV Q
DATA()	Q $$A^%mSSVNX("DATA","%mSSVN9")
GET()	Q $$A^%mSSVNX("GET","%mSSVN9")
VALUE()	Q $$A^%mSSVNX("VALUE","%mSSVN9")
ORDER(%mD)	Q $$A^%mSSVNX("ORDER","%mSSVN9","SYSTEM",%mD)
NEXT(%mD)	Q $$A^%mSSVNX("NEXT","%mSSVN9","SYSTEM",%mD)
QUERY(%mD)	Q $$A^%mSSVNX("QUERY","%mSSVN9","SYSTEM",%mD)
MERGEOUT(%mP)	D OUT^%mSSVNX("%mSSVN9",%mP) Q
