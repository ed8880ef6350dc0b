;; volume: 2048
;; classes: inproc
ZL
CAF ;actual lists: what the compile check says of a call and what running it gives
TRY(c) N $ET,e,p S p=$ZZVK(4,c),e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" W $S(p:"error at "_p,1:"compiles"),": ",c," -> " X c W e,! Q
L(a,b,c) W $D(a),$D(b),$D(c)," " Q
E(a,b,c) Q $D(a)_$D(b)_$D(c)

ZS CAF
F c="D L^CAF(1,,3)","D L^CAF(,,)","D L^CAF()","W $$E^CAF(,2)","W $$E^CAF(1,)","S X=""L^CAF(,2)"" D @X" D TRY^CAF(c)
S W=$CREATEOBJECT("ZvkTest.Widget.1") F c="W W.Add(4,)","D W.Add(4,)","W W.Add(,4)" D TRY^CAF(c)
F c="W $&MWIN.MSGBOX(""x"",0,""cap"",,,0)","W $&MWIN.MSGBOX(""x"",0,""cap"","""",0,0)","W $&MWIN.MSGBOX(""x"")","W $&ZVK.GetErrorMsg(5,)","D &ZVK.GetErrorMsg(,5)","ZCALL ZVK.GetErrorMsg(,)","W $ZCALL(ZVK.GetErrorMsg,,5)" D TRY^CAF(c)
F c="D &ZVK.GetErrorMsg(1,.)","D &ZVK.GetErrorMsg(""abc)","D &ZVK.GetErrorMsg($E(1,2,3,4))","D &ZVK.GetErrorMsg(1?3.2N)","ZCALL ZVK.GetErrorMsg($E(1,2,3,4))","D W.Add(1,(2)","D W.Add(1,$E(1,2,3,4))","D L^CAF(.@X)" D TRY^CAF(c)
ZL
ORD ;a call with an empty argument in a stored routine
 W "before " S A=$&MWIN.MSGBOX("x",36,"Details",,,0) W "after",!
 Q

ZS ORD::1
F c="D ^ORD" D TRY^CAF(c)
ZS ORD
F c="D ^ORD" D TRY^CAF(c)
