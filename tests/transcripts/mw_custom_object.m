;; volume: 2048
;; classes: shipped
;; The object value of a CUSTOM gadget: its G node reads as the hosted
;; control's automation object ($DATA 11, a plain gadget's 10), which M
;; calls and sets members on, also from a SET whose line the window
;; variable makes dynamic and with several targets; elsewhere it is the
;; control's default value.  A variable that keeps the object keeps the
;; control alive once the gadget, or its whole window, is gone: calls
;; still reach it, its Name is empty, what needs the container is refused,
;; and the process ends cleanly with the object still held.
ZL
MWCO ;object values of hosted controls
TRY(X) N $ET S $ET="W $P($ZE,"":"",4,9),! S $EC="""" Q" X X Q
GET(N) Q ^$WINDOW("W","G",N)
ID(V) Q V

ZS MWCO
S ^$WINDOW("W","TITLE")="Objects",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","A","TYPE")="CUSTOM,ZvkTest.Control",^$WINDOW("W","G","A","POS")="10,10"
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="10,80"
W $D(^$WINDOW("W","G","A"))," ",$D(^$WINDOW("W","G","B"))," ",$D(^$WINDOW("W","G","C")),!
;; Read: an object, and members called and set through it.
S O=^$WINDOW("W","G","A") W $OBJREFERENCE(O)," ",O.Name,!
S O.Caption="&Keep",O.Number=42 W O.Caption," ",O.Number," ",^$WINDOW("W","G","A"),!
S A=1,(P,Q)=^$WINDOW("W","G","A"),R=$$GET^MWCO("A") W $OBJREFERENCE(P,O),$OBJREFERENCE(Q,O),$OBJREFERENCE(R,O),!
;; Named by indirection, the node is the object too (the SET's value and
;; an argument); a value wanted from it is the control's Value.
S X="^$WINDOW(""W"",""G"",""A"")",I=@X,J=$$ID^MWCO(@X) W $OBJREFERENCE(I,O),$OBJREFERENCE(J,O)," ",@X+1,!
;; Where a value is wanted it is the control's Value; a global takes that.
S O.Value=1 W ^$WINDOW("W","G","A")," ",$G(^$WINDOW("W","G","A"))," ",$D(^$WINDOW("W","G","A"))
S ^X=^$WINDOW("W","G","A") W " ",^X,!
;; The node has a value for $QUERY; MERGE copies the attributes, not the object.
W $Q(^$WINDOW("W","G")),! M M=^$WINDOW("W","G","A") W $D(M)," ",M("TYPE"),!
;; The gadget killed: the kept object still reaches the control.
K ^$WINDOW("W","G","A") W $D(^$WINDOW("W","G","A")),!
W O.Caption," ",O.Number," [",O.Name,"]",!
S O.Caption="After" D O.DoClick W O.Caption," ",O.Value," ",P.Caption,!
D TRY^MWCO("W O.CopyToStorage(""S"")")
D TRY^MWCO("W O.NoSuch")
D TRY^MWCO("W ^$WINDOW(""W"",""G"",""A"")")
D TRY^MWCO("S O=^$WINDOW(""W"",""G"",""A"")")
W $OBJREFERENCE(O),!
;; The window killed under a kept object, which lives to the end.
S ^$WINDOW("W","G","C","TYPE")="CUSTOM,ZvkTest.Control",^$WINDOW("W","G","C","POS")="10,150"
S K=^$WINDOW("W","G","C"),K.Caption="Kept" K ^$WINDOW("W") W $D(^$WINDOW("W"))," ",K.Caption," [",K.Name,"]",!
;; A windowless control kept the same way: its gadget and then its window
;; go without an error.
S ^$WINDOW("V","TITLE")="Windowless",^$WINDOW("V","G","L","TYPE")="CUSTOM,ZvkTest.Windowless",^$WINDOW("V","G","L","POS")="10,10"
S ^$WINDOW("V","G","M","TYPE")="CUSTOM,ZvkTest.Windowless",^$WINDOW("V","G","M","POS")="10,60"
S L=^$WINDOW("V","G","L"),N=^$WINDOW("V","G","M") K ^$WINDOW("V","G","L") W $EC,"|",$D(^$WINDOW("V","G","L")),!
K ^$WINDOW("V") W $EC,"|",$D(^$WINDOW("V"))," [",N.Name,"]",!
