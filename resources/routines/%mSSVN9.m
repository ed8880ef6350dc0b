%mSSVN9	;^$SYSTEM(system,name): the values of the system
	Q
BUILD	S %mS($SY)="",%mS($SY,"VERSION")=$ZV Q
DATA()	Q $$A^%mSSVNX("DATA","%mSSVN9")
GET()	Q $$A^%mSSVNX("GET","%mSSVN9")
VALUE()	Q $$A^%mSSVNX("VALUE","%mSSVN9")
ORDER(D)	Q $$A^%mSSVNX("ORDER","%mSSVN9","SYSTEM",D)
NEXT(D)	Q $$A^%mSSVNX("NEXT","%mSSVN9","SYSTEM",D)
QUERY(D)	Q $$A^%mSSVNX("QUERY","%mSSVN9","SYSTEM",D)
MERGEOUT(T)	D OUT^%mSSVNX("%mSSVN9",T) Q
