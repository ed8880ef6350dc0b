ZL
F	N $ET S $ET="W ""inner;"" W 1/0" W NOSUCHV Q
P	N $ET S $ET="W ""outer:"",$EC S $EC=""""" D F Q
X()	N $ET S $ET="W ""x-trap;"" Q:$ES" W 1/0 Q 1
PX	N $ET S $ET="W ""outer:"",$EC S $EC=""""" W $$X() Q
U	N $ET S $ET="S $EC="",U1,""" W NOSUCHV Q
PU	N $ET S $ET="W ""outer:"",$EC S $EC=""""" D U Q
G	D F Q
PG	N $ET S $ET="W ""outer:"",$EC,"" "",$ST S $EC=""""" D G Q

D P W "|done",!
D PX W "|done",!
D PU W "|done",!
D PG W "|done",!
W $EC,"|",$ST,"|",$ET,!
