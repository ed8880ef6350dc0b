X "F I=1:1:1 W $ZL,"","",$ST"
W $ZL,",",$ST
X "W $ZL,"","",$ST,"","",$Q"
Q1()	Q $Q_$ST_$ZL
D1	W $Q,$ST,$ZL Q
ZT1	S $ZT="T^X" D ZT2 W $ZT Q
ZT2	W "[",$ZT,"]" Q
W $$Q1
D D1
D ZT1
F I=1:1:2 F J=1:1:1 W $ZL
W $ZL
