%mSSVN2	;^$JOB(job number,name): the values of this job
	Q
BUILD	S %mS($J)="",%mS($J,"IO")=$IO,%mS($J,"PRINCIPAL")=$P,%mS($J,"STORAGE")=$S,%mS($J,"TLEVEL")=$TL,%mS($J,"UCI")=$ZUCI(0) Q
DATA()	Q $$A^%mSSVNX("DATA","%mSSVN2")
GET()	Q $$A^%mSSVNX("GET","%mSSVN2")
VALUE()	Q $$A^%mSSVNX("VALUE","%mSSVN2")
ORDER(%mD)	Q $$A^%mSSVNX("ORDER","%mSSVN2","JOB",%mD)
NEXT(%mD)	Q $$A^%mSSVNX("NEXT","%mSSVN2","JOB",%mD)
QUERY(%mD)	Q $$A^%mSSVNX("QUERY","%mSSVN2","JOB",%mD)
MERGEOUT(%mP)	D OUT^%mSSVNX("%mSSVN2",%mP) Q
