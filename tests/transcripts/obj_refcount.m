;; volume: 2048
;; classes: inproc
ZL
OBR ;object values and their references
KEEP(X) W "formal: ",W.Objects,! Q
SCOPE N Y S Y=W.Child W "new: ",W.Objects,! Q
BYREF(X) S X=W.Child W "by reference: ",W.Objects,! Q
EXT(X) Q X.Name
BAD() S %=1/0 Q 1
OWN(O) Q O.Child("own")
BOR(O) N C S C=O.Child("var") Q C
PUT N $ET S $ET="S $EC="""" Q" S W.Child.Name=$$BAD^OBR() Q
PUTOBJ N $ET S $ET="S $EC="""" Q" ZSETOBJ W.Child.Name=$$BAD^OBR() Q

ZS OBR
S W=$CREATEOBJECT("ZvkTest.Widget") W "one: ",W.Objects,!
S C=W.Child W "child: ",W.Objects,!
S D=C W "copy: ",W.Objects,!
K C W "kill one: ",W.Objects,!
K D W "kill both: ",W.Objects,!
S X=W.Child.Child.Child.Name W "chain: ",X," ",W.Objects,!
S C=W.Child D KEEP^OBR(C) K C W "after formal: ",W.Objects,!
D KEEP^OBR(W.Child) W "after owned actual: ",W.Objects,!
D SCOPE^OBR W "after new: ",W.Objects,!
D BYREF^OBR(.R) W "kept by caller: ",W.Objects," ",R.Name,! K R W "killed: ",W.Objects,!
W "extrinsic: ",$$EXT^OBR(W.Child("x"))," ",W.Objects,!
S A(1)=W.Child,A(2,3)=W.Child W "array: ",W.Objects,! K A W "kill array: ",W.Objects,!
S E=W.Child S E=1 W "replaced: ",W.Objects,!
S E=W.Child,E=W.Child W "replaced by another: ",W.Objects,! K E
X "S Z=W.Child" W "xecute: ",W.Objects,! K Z
M B=W W "merge: ",W.Objects," ",$OBJREFERENCE(B)," ",B=W,! K B
W "compared: ",W.Child=W.Child," ",W.Objects,!
W "default read: ",W.Child("q")_"|"," ",W.Objects,!
S W.Value=7 W "argument: ",W.Echo(W)," ",W.Objects,!
ZSETOBJ (P,Q)=W.Child W "assign two: ",W.Objects," ",$OBJREFERENCE(P,Q),! K P,Q W W.Objects,!
W "same object: ",$OBJREFERENCE(W,W)," other: ",$OBJREFERENCE(W,W.Child)," not one: ",$OBJREFERENCE(1),!
ZSETOBJ X=$$OWN^OBR(W) W "extrinsic result: ",X.Name," ",W.Objects,! K X W W.Objects,!
ZSETOBJ X=$$BOR^OBR(W) W "extrinsic variable: ",X.Name," ",W.Objects,! K X W W.Objects,!
W "extrinsic values: ",$$OWN^OBR(W)," ",$$BOR^OBR(W)," ",W.Objects,!
D PUT^OBR W "failed put: ",W.Objects,!
D PUTOBJ^OBR W "failed object put: ",W.Objects,!
N S W "end: ",W.Objects,!
