;; classes: local
S W=$CREATEOBJECT("ZvkTest.Widget") S P=W.Pid W W.Where," ",P'=$J," ",P>0,!
S Q=$C(39),ALIVE="grep -qs "_Q_"^State:[^Z]*$"_Q_" /proc/"_P_"/status"
W "server running: ",'$ZHOST(0,ALIVE),!
W "call: ",W.Add(40,2)," ",W.Echo("text")," ",W.Echo(-1.25),!
S W.Name="far" W "property: ",W.Name," ",W.Child.Name,!
S N=5,S="s" D W.Bump(.N,.S) W "byref: ",N," ",S,!
S C=W.Child("c") W "object: ",C.Name," ",C.Where," ",W.Objects,!
K C W "released: ",W.Objects,!
S A="1~3",A(0)=1,A(1)="two",A(2)=3 S R=W.Echo(.A) W "array: ",R,! ZW @R K @R
W W.Fail(-2147467259,1)
W $P($ZE,":",4,9),!
W W.Fail(-2146500605)
W $P($ZE,":",4,9),!
K W F i=1:1:100 Q:$ZHOST(0,ALIVE)  H .1
W "server ended: ",$ZHOST(0,ALIVE)'=0,!
