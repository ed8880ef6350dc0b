;; volume: 2048
;; The scroll bar gadget on the headless back end: its attributes with
;; their defaults, the texts refused and what KILL does; SCROLLDIR only
;; as the bar is made; the program's range and steps mapped to the bar's
;; whole positions (VALUE snapped to the step grid, held to the range,
;; the page a big step); the user's arrows, pages, ends and thumb moving
;; VALUE, setting CHANGED and firing SELECT only when the value changed
;; (queued SELECTs of one bar replace each other), a drag firing PDRAG
;; after its first movement; a range with more positions than a bar
;; holds; a useless step; F1 asks for HELP; the arrow keys; the fitted
;; sizes; a bar killed in its own callback.
ZL
MWSB ;scroll bar callbacks and input
EV N G S G=$P($G(^$EVENT("ELEMENT")),",",2) W ^$EVENT("TYPE")," ",G," VALUE=",^$WINDOW("W","G",G,"VALUE")," CHANGED=",^$WINDOW("W","G",G,"CHANGED"),! Q
GONE W "gone ",^$EVENT("TYPE"),! K ^$WINDOW("W","G",$P(^$EVENT("ELEMENT"),",",2)) Q
DRAG W ^$EVENT("TYPE")," PBUTTON=",$G(^$EVENT("PBUTTON"))," PPOS ",$D(^$EVENT("PPOS")),! Q
HWND(G) Q $&MWAPI.GetHWND($S(G="":^$WINDOW("W","ID"),1:^$WINDOW("W","G",G,"ID")))
SCR(G,C,P) S X=$&MWAPI.SendWindowMessage($$HWND(""),276,C+($G(P)*65536),$$HWND(G)) Q
REF(H,C) S X=$&MWAPI.SendWindowMessage($$HWND(""),277,C,H) Q
KEY(G,K) S X=$&MWAPI.SendWindowMessage($$HWND(G),256,K,0) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q
TRY(A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused: "",^$WINDOW(""W"",""G"",""S"",A),! Q" S ^$WINDOW("W","G","S",A)=V W A,"=",V,": ",^$WINDOW("W","G","S",A),! Q
MAP(R,B,V) S ^$WINDOW("W","G","S","SCROLLRANGE")=R,^$WINDOW("W","G","S","SCROLLBY")=B,^$WINDOW("W","G","S","VALUE")=V W R," ",B," ",V,": ",^$WINDOW("W","G","S","SCROLLBY")," ",^$WINDOW("W","G","S","VALUE") Q
STEP(C) D SCR("S",C) W " ",C,">",^$WINDOW("W","G","S","VALUE") Q

ZS MWSB
S ^$WINDOW("W","TITLE")="Scroll bars",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","S","TYPE")="SCROLL",^$WINDOW("W","G","S","POS")="10,30",^$WINDOW("W","G","S","TITLE")="&Level"
S A="" F  S A=$O(^$WINDOW("W","G","S",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","S",A)),"(",$D(^$WINDOW("W","G","S",A)),") "
W !
;; Attributes a scroll bar does not have.
F A="CANCEL","FFACE","FSIZE","FSTYLE","CHOICE" W A,$D(^$WINDOW("W","G","S",A))," "
W !
S ^$WINDOW("W","G","S","FFACE")="Arial"
W $EREF,!
;; Refused texts leave the value; accepted ones read back in their form.
F V="5,5","9,3","x","1e3","1,2,3","-5.,5","",".5,2.25" D TRY^MWSB("SCROLLRANGE",V)
F V="a","1,2,3","1.","","2","-1.5,7" D TRY^MWSB("SCROLLBY",V)
F V="12.","","-","1e3","+.5","-7" D TRY^MWSB("VALUE",V)
K ^$WINDOW("W","G","S","SCROLLRANGE"),^$WINDOW("W","G","S","SCROLLBY")
;; SCROLLDIR counts only as the bar is made: later SETs are taken and
;; change nothing.
F V="h","HV","V" D TRY^MWSB("SCROLLDIR",V)
;; Positions: the smaller step is one position, VALUE snaps to a
;; position's value and is held to the range; a page is a big step.
D MAP^MWSB("0,100","5,25",37.6),STEP^MWSB(1),STEP^MWSB(3),STEP^MWSB(0),STEP^MWSB(2) W !
D MAP^MWSB("0,100","",50),STEP^MWSB(3),STEP^MWSB(7),STEP^MWSB(6) W !
D MAP^MWSB("0,1000","5,50",100),STEP^MWSB(3),STEP^MWSB(2),STEP^MWSB(1) W !
D MAP^MWSB("0,100","5,25",250) W ! D MAP^MWSB("10,20","2",3) W ! D MAP^MWSB("-1,1",".5,1",".3") W !
;; More positions than a bar holds: the whole range stays in reach.
D MAP^MWSB("0,1000000000",".001,1000000",500000000),STEP^MWSB(7),STEP^MWSB(6) W !
;; A hundred thousand positions by 1 are a hundred thousand positions.
D MAP^MWSB("0,100000","1",99999),STEP^MWSB(0),STEP^MWSB(1),STEP^MWSB(1) W !
;; A useless step leaves one position: VALUE stays the minimum.
D MAP^MWSB("0,100","-1,5",50),STEP^MWSB(1) W !
D MAP^MWSB("0,100","0,0",50),STEP^MWSB(1) W !
;; KILL: SCROLLBY and VALUE derived again, the range back to 0,100;
;; SCROLLDIR, ID and TYPE stay.
S ^$WINDOW("W","G","S","SCROLLRANGE")="5,55",^$WINDOW("W","G","S","SCROLLBY")="5",^$WINDOW("W","G","S","VALUE")=30
K ^$WINDOW("W","G","S","SCROLLBY"),^$WINDOW("W","G","S","VALUE"),^$WINDOW("W","G","S","SCROLLRANGE")
F A="SCROLLDIR","ID","TYPE" K ^$WINDOW("W","G","S",A)
F A="SCROLLBY","VALUE","SCROLLRANGE","SCROLLDIR","TYPE" W A,"=",$G(^$WINDOW("W","G","S",A)),"(",$D(^$WINDOW("W","G","S",A)),") "
W !
;; M's VALUE fires nothing and leaves CHANGED alone.
S ^$WINDOW("W","G","S","EVENT","SELECT")="D EV^MWSB",^$WINDOW("W","G","S","EVENT","PDRAG")="D EV^MWSB",^$WINDOW("W","G","S","EVENT","HELP")="D EV^MWSB"
S ^$WINDOW("W","G","S","CHANGED")=0
D RUN^MWSB("S ^$WINDOW(""W"",""G"",""S"",""VALUE"")=40") W ^$WINDOW("W","G","S","VALUE"),^$WINDOW("W","G","S","CHANGED"),!
;; The user's steps fire SELECT with VALUE and CHANGED new; queued ones
;; replace each other, so three steps make one callback.
D RUN^MWSB("D SCR^MWSB(""S"",1)")
D RUN^MWSB("D SCR^MWSB(""S"",1),SCR^MWSB(""S"",3),SCR^MWSB(""S"",0)")
;; At the end of the range a step sets CHANGED but fires nothing.
S ^$WINDOW("W","G","S","VALUE")=100,^$WINDOW("W","G","S","CHANGED")=0
D RUN^MWSB("D SCR^MWSB(""S"",1)") W ^$WINDOW("W","G","S","VALUE"),^$WINDOW("W","G","S","CHANGED"),!
;; A drag: its first movement only starts it, later ones fire PDRAG (one
;; queued stands for the others) and move VALUE; where it ends, SELECT.
S ^$WINDOW("W","G","S","VALUE")=0
D RUN^MWSB("D SCR^MWSB(""S"",5,10)") W ^$WINDOW("W","G","S","VALUE"),!
D RUN^MWSB("D SCR^MWSB(""S"",5,20),SCR^MWSB(""S"",5,30),SCR^MWSB(""S"",4,30)")
;; A drag that goes back where it began still fires SELECT: the value
;; changed on the way.
D RUN^MWSB("D SCR^MWSB(""S"",5,31),SCR^MWSB(""S"",5,35),SCR^MWSB(""S"",4,30)")
;; A drag's PDRAG names the first button and no point of the pointer.
S ^$WINDOW("W","G","S","EVENT","PDRAG")="D DRAG^MWSB"
D RUN^MWSB("D SCR^MWSB(""S"",5,40),SCR^MWSB(""S"",5,45),SCR^MWSB(""S"",4,45)")
S ^$WINDOW("W","G","S","EVENT","PDRAG")="D EV^MWSB"
;; F1 asks for HELP.
D RUN^MWSB("D KEY^MWSB(""S"",112)")
;; The keys scroll as the toolkit's bars do: Right and Down forward, Left
;; and Up back, Home and End to the ends.
S ^$WINDOW("W","G","S","VALUE")=40
F K=39,39,37,40,38,36,35 D RUN^MWSB("D KEY^MWSB(""S"",K)")
;; Without SIZE: a horizontal bar is 120 long, a vertical one 120 high.
S ^$WINDOW("W","G","V","TYPE")="SCROLL",^$WINDOW("W","G","V","SCROLLDIR")="V",^$WINDOW("W","G","V","POS")="300,10"
W ^$WINDOW("W","G","S","SIZE")," ",^$WINDOW("W","G","V","SIZE")," ",^$WINDOW("W","G","V","SCROLLDIR"),!
;; A bar killed in its own callback goes; a request naming its window
;; after that reaches nothing.
S ^$WINDOW("W","G","V","EVENT","SELECT")="D GONE^MWSB",H=$$HWND^MWSB("V")
D RUN^MWSB("D REF^MWSB(H,1)")
W $D(^$WINDOW("W","G","V"))
D RUN^MWSB("D REF^MWSB(H,1)") W " ",$D(^$WINDOW("W","G","V")),!
