S $X=5 W $X
W "ab" S $X=40 W $X," ",$X
S $X=-1
S $Y=-2
S $K="xyz" W $K
S $K=12345678901234567890123456789012345 W $K
S $ZE="some text" W $ZE
S $ZN="ROUTINE12" W $ZN
S $ET="" W "[",$ET,"]"
S $ECODE="M1"
S $ECODE=",X1,"
S $EC="" W "[",$EC,"]"
S $ET="W ""trapped "",$EC,! S $EC=""""" S $EC=",U42," W "not here"
W "[",$EC,"][",$ET,"]"
S $ET="" S $ZT="TRAP^NOWHERE" W $ZT
S $ET="W 1" W "[",$ZT,"]"
