;; A partition that overflows: the error's trap has room to run, and the
;; levels it ends give back their NEWed names and $ETRAP, full as it is.
;; volume: 2048 --partsize=64
ZL
TOP	N A,$ET S A="kept",$ET="Q" D B W "back ",A," ",$D(BIG)," ",$ET,! Q
B	N $ES,$ET S $ET="Q:$ES  W ""trap "",$P($ZE,"":"",4,5),! S $EC=""""" N A S A="b" X "F I=1:1:5000 S BIG(I)=$J(I,40)"

D TOP
W $S=0,!
K BIG W $S>50000,!
D TOP
