;; volume: 2048
;; The number gadget on the headless back end: its attributes with their
;; defaults, the strict numbers refused and what KILL does; VALUE held to
;; SCROLLRANGE as it applies; the field's text in the decimals SCROLLBY
;; was written with (seen through the steps, which start from the text);
;; Up and Down stepping by SCROLLBY, the key's repeat count at once, held
;; to the range (SELECT once at the bound, then nothing); the arrows: a
;; click steps, a held arrow steps on its timers; typing takes digits,
;; signs, the point and Backspace only and stores the number typed with
;; CHANGED; leaving holds it to the range (SELECT, then CHANGE); CANCHANGE
;; 0 keeps the value; F1 asks for HELP; sizes in character units; a
;; gadget killed in its own callback.
ZL
MWZN ;number gadget callbacks and input
EV N G S G=$P($G(^$EVENT("ELEMENT")),",",2) W ^$EVENT("TYPE")," ",G," VALUE=",^$WINDOW("W","G",G,"VALUE")," CHANGED=",^$WINDOW("W","G",G,"CHANGED"),! Q
GONE W "gone ",^$EVENT("TYPE"),! K ^$WINDOW("W","G",$P(^$EVENT("ELEMENT"),",",2)) Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
KEY(G,K,N) S X=$&MWAPI.SendWindowMessage($$HWND(G),256,K,$G(N,1)) Q
TYPE(G,S) N H,I S H=$$HWND(G) F I=1:1:$L(S) S X=$&MWAPI.SendWindowMessage(H,258,$A(S,I),0)
 Q
ARROW(H,C,P) S X=$&MWAPI.SendWindowMessage($&MWAPI.GetHWND(^$WINDOW("W","ID")),277,C+($G(P)*65536),H) Q
TIMER(H,T) S X=$&MWAPI.SendWindowMessage(H,275,T,0) Q
CLICK(G) N H S H=$$HWND(G),X=$&MWAPI.SendWindowMessage(H,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(H,514,0,5*65536+5) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q
TRY(A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused: "",^$WINDOW(""W"",""G"",""N"",A),! Q" S ^$WINDOW("W","G","N",A)=V W A,"=",V,": ",^$WINDOW("W","G","N",A),! Q
UP(N) D KEY("N",38,$G(N,1)) W " ",^$WINDOW("W","G","N","VALUE") Q
DOWN(N) D KEY("N",40,$G(N,1)) W " ",^$WINDOW("W","G","N","VALUE") Q

ZS MWZN
S ^$WINDOW("W","TITLE")="Numbers",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","N","TYPE")="ZNUM",^$WINDOW("W","G","N","POS")="10,30",^$WINDOW("W","G","N","TITLE")="&Count"
S A="" F  S A=$O(^$WINDOW("W","G","N",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","N",A)),"(",$D(^$WINDOW("W","G","N",A)),") "
W !
;; Strict numbers: no exponent, no point without a digit after it, no
;; lone sign, no empty text; the range's high above its low.
S ^$WINDOW("W","G","N","SCROLLRANGE")="-10,100"
F V="1e3","12.","-","","+","1 ","-.5",7 D TRY^MWZN("VALUE",V)
F V="5,5","9,3","x,5","",".5,2.5" D TRY^MWZN("SCROLLRANGE",V)
F V="5.","x","","1.50",".25" D TRY^MWZN("SCROLLBY",V)
;; VALUE is held to the range as it applies.
S ^$WINDOW("W","G","N","SCROLLRANGE")="0,100",^$WINDOW("W","G","N","VALUE")=250 W ^$WINDOW("W","G","N","VALUE")
S ^$WINDOW("W","G","N","VALUE")=-3 W " ",^$WINDOW("W","G","N","VALUE")
S ^$WINDOW("W","G","N","VALUE")=50,^$WINDOW("W","G","N","SCROLLRANGE")="60,70" W " ",^$WINDOW("W","G","N","VALUE"),!
;; The field shows SCROLLBY's decimals, and a step starts from what it
;; shows: by .25 from 1 the steps are exact, by 1 the field shows 2.6 as
;; 3 and a step up gives 4.
S ^$WINDOW("W","G","N","SCROLLRANGE")="0,100",^$WINDOW("W","G","N","SCROLLBY")=".25",^$WINDOW("W","G","N","VALUE")=1
D UP^MWZN(),UP^MWZN(),DOWN^MWZN(3) W !
S ^$WINDOW("W","G","N","SCROLLBY")=1,^$WINDOW("W","G","N","VALUE")=2.6 D UP^MWZN() W !
S ^$WINDOW("W","G","N","SCROLLBY")="0.5",^$WINDOW("W","G","N","VALUE")=2.6 D UP^MWZN() W !
;; A repeat count of 3 in one key message steps three times at once.
S ^$WINDOW("W","G","N","SCROLLBY")=2,^$WINDOW("W","G","N","VALUE")=10 D UP^MWZN(3),DOWN^MWZN(2) W !
;; KILL: SCROLLBY the step 1 again, SCROLLRANGE 0,100, VALUE 0.
S ^$WINDOW("W","G","N","SCROLLRANGE")="5,9",^$WINDOW("W","G","N","VALUE")=7
F A="SCROLLBY","SCROLLRANGE","VALUE","ID","TYPE" K ^$WINDOW("W","G","N",A)
F A="SCROLLBY","SCROLLRANGE","VALUE","TYPE" W A,"=",$G(^$WINDOW("W","G","N",A)),"(",$D(^$WINDOW("W","G","N",A)),") "
W !
;; Steps to a bound stop there and fire SELECT once; at the bound nothing.
S ^$WINDOW("W","G","N","EVENT","SELECT")="D EV^MWZN",^$WINDOW("W","G","N","EVENT","HELP")="D EV^MWZN"
S ^$WINDOW("W","G","N","VALUE")=98
D RUN^MWZN("D KEY^MWZN(""N"",38,5)")
D RUN^MWZN("D KEY^MWZN(""N"",38)") W ^$WINDOW("W","G","N","VALUE"),!
;; M's VALUE fires nothing and leaves CHANGED alone.
S ^$WINDOW("W","G","N","CHANGED")=0
D RUN^MWZN("S ^$WINDOW(""W"",""G"",""N"",""VALUE"")=40") W ^$WINDOW("W","G","N","VALUE"),^$WINDOW("W","G","N","CHANGED"),!
;; The arrows: a click steps; held down, the first timer steps and hands
;; over to the repeat timer, which steps each time; letting go stops them.
S H=$$HWND^MWZN("N")
D RUN^MWZN("D ARROW^MWZN(H,4,1)")
D RUN^MWZN("D ARROW^MWZN(H,4,0)")
D RUN^MWZN("D ARROW^MWZN(H,0),TIMER^MWZN(H,10),TIMER^MWZN(H,11),TIMER^MWZN(H,11),ARROW^MWZN(H,8)")
D RUN^MWZN("D ARROW^MWZN(H,1),TIMER^MWZN(H,10),ARROW^MWZN(H,8),ARROW^MWZN(H,4,0)")
;; Typing: digits, signs, the point and Backspace reach the field, other
;; characters nothing; VALUE and CHANGED follow each one, outside the
;; range too.  Leaving holds it to the range: SELECT, then CHANGE.
S ^$WINDOW("W","G","M","TYPE")="ZNUM",^$WINDOW("W","G","M","POS")="10,80"
F G="N","M" F E="SELECT","CHANGE","FOCUS","UNFOCUS" S ^$WINDOW("W","G",G,"EVENT",E)="D EV^MWZN"
D RUN^MWZN("D CLICK^MWZN(""N"")")
S ^$WINDOW("W","G","N","CHANGED")=0
D RUN^MWZN("D TYPE^MWZN(""N"",$C(8,8)_""1a#5x0"") W ^$WINDOW(""W"",""G"",""N"",""VALUE""),"" "",^$WINDOW(""W"",""G"",""N"",""CHANGED""),!")
D RUN^MWZN("D CLICK^MWZN(""M"")")
;; Typed within the range and left: no SELECT, CHANGE.
D RUN^MWZN("D CLICK^MWZN(""N""),TYPE^MWZN(""N"",$C(8,8,8)_""42"")")
D RUN^MWZN("D CLICK^MWZN(""M"")")
W ^$WINDOW("W","G","N","VALUE"),!
;; CANCHANGE 0: no step; a typed digit leaves the number but sets
;; CHANGED, so leaving fires CHANGE.
S ^$WINDOW("W","G","N","CANCHANGE")=0,^$WINDOW("W","G","N","VALUE")=5,^$WINDOW("W","G","N","CHANGED")=0
D RUN^MWZN("D CLICK^MWZN(""N""),KEY^MWZN(""N"",38),ARROW^MWZN(H,4,1),TYPE^MWZN(""N"",""7"")")
D RUN^MWZN("D CLICK^MWZN(""M"")")
W ^$WINDOW("W","G","N","VALUE"),!
;; F1 asks for HELP.
D RUN^MWZN("D KEY^MWZN(""N"",112)")
;; Sizes in character units are the text's, without the arrows and frame.
S ^$WINDOW("W","G","N","UNITS")="CHAR",^$WINDOW("W","G","N","SIZE")="6,1" W ^$WINDOW("W","G","N","SIZE")
S ^$WINDOW("W","G","N","UNITS")="PIXEL" W " ",$P(^$WINDOW("W","G","N","SIZE"),",",1)>$P(^$WINDOW("W","G","M","SIZE"),",",1),!
;; A gadget killed in its own callback goes; a step sent to its window
;; after that reaches nothing.
S ^$WINDOW("W","G","M","EVENT","SELECT")="D GONE^MWZN",H=$$HWND^MWZN("M")
D RUN^MWZN("D ARROW^MWZN(H,4,1)")
W $D(^$WINDOW("W","G","M"))
D RUN^MWZN("D ARROW^MWZN(H,4,1)") W " ",$D(^$WINDOW("W","G","M")),!
