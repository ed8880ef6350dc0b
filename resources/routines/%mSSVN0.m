%mSSVN0	;^$DEVICE: the principal and the current device
	Q
BUILD	S %mS($P)="",%mS($IO)="",%mS($IO,"X")=$X,%mS($IO,"Y")=$Y Q
DATA()	Q $$A^%mSSVNX("DATA","%mSSVN0")
GET()	Q $$A^%mSSVNX("GET","%mSSVN0")
VALUE()	Q $$A^%mSSVNX("VALUE","%mSSVN0")
ORDER(D)	Q $$A^%mSSVNX("ORDER","%mSSVN0","DEVICE",D)
NEXT(D)	Q $$A^%mSSVNX("NEXT","%mSSVN0","DEVICE",D)
QUERY(D)	Q $$A^%mSSVNX("QUERY","%mSSVN0","DEVICE",D)
MERGEOUT(T)	D OUT^%mSSVNX("%mSSVN0",T) Q
