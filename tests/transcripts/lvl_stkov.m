RR	D RR
ST	S $ZT="CATCH" D RR W "not here" Q
CATCH	W $P($ZE,">"),">",$ST,! S $EC="" Q
FX(N)	Q $$FX(N+1)
ET	N $ET S $ET="G ETX" W 1/0 W "no" Q
ETX	W "etx",$ST,! S $EC="" Q
Z2	S $ZT="Z2X" D Z3 W "no" Q
Z3	D Z4 Q
Z4	W 1/0 Q
Z2X	W "z2x",$ST,! S $EC="" Q
D ST W $ST,!
S $ZT="CATCH" W $$FX(1)
W "alive",$ST,!
D ET W "back",$ST,!
D Z2 W "back2",!
EX()	S $ET="S $EC=""""" W 1/0
EY()	S $ET="S $EC="""" Q 7" W 1/0
ZQ	S $ZT="ZQX" D ZQ2 W "no" Q
ZQ2	W 1/0
ZQX	W "zqx",! Q
W $$EX,"|",$$EY,!
D ZQ
W $EC
