%mSSVN4	;^$ROUTINE(name): whether a routine of that name is stored
	Q
DATA()	Q:$0'=1 0 Q:$1'?1(1"%",1A).7AN 0 N R S R=$1 Q $T(+1^@R)'=""
GET()	Q ""
VALUE()	ZT:'$$DATA 4:1 Q ""
