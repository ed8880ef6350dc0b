;; volume: 2048
;; The check box gadget on the headless back end: its attributes with
;; their defaults, $DATA and what KILL does, the texts refused; VALUE set
;; by M checks the box without an event and without CHANGED; clicks
;; toggle it (SELECT, then DESELECT, VALUE and CHANGED new in the
;; callback), not while CANCHANGE is 0 nor while inactive; the focus comes
;; before the click (UNFOCUS of the gadget that had it, then FOCUS, then
;; SELECT) and CHANGE stands for UNFOCUS once the user changed it; a
;; click dropped when the leave callback keeps the focus; the mnemonic
;; toggles like a click; Tab along NEXTG; F1 asks for HELP; the size
;; fitted to the title without the box; a box killed in its own callback.
ZL
MWCK ;check box callbacks and input
EV N G S G=$P($G(^$EVENT("ELEMENT")),",",2) W ^$EVENT("TYPE")," ",G," ",$G(^$EVENT("CLASS"))
 W:$G(^$EVENT("NEXTFOCUS"))'="" " NEXTFOCUS=",^$EVENT("NEXTFOCUS")
 I $D(^$WINDOW("W","G",G,"VALUE")) W " VALUE=",^$WINDOW("W","G",G,"VALUE")," CHANGED=",^$WINDOW("W","G",G,"CHANGED")
 W ! Q
KEEP W "keep ",$G(^$EVENT("ELEMENT")),! K ^$EVENT("OK") Q
GONE W "gone ",$P(^$EVENT("ELEMENT"),",",2),! K ^$WINDOW("W","G",$P(^$EVENT("ELEMENT"),",",2)) Q
HWND(G) Q $&MWAPI.GetHWND($S(G="":^$WINDOW("W","ID"),1:^$WINDOW("W","G",G,"ID")))
CLICK(G,N) N I F I=1:1:$G(N,1) D CLICKH($$HWND(G))
 Q
CLICKH(H) S X=$&MWAPI.SendWindowMessage(H,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(H,514,0,5*65536+5) Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWCK
S ^$WINDOW("W","TITLE")="Checks",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","C","TYPE")="CHECK",^$WINDOW("W","G","C","POS")="10,10",^$WINDOW("W","G","C","TITLE")="&Bold"
S A="" F  S A=$O(^$WINDOW("W","G","C",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","C",A)),"(",$D(^$WINDOW("W","G","C",A)),") "
W !
;; What is absent reads $DATA 0 and no value.
F A="NEXTG","PTYPE","SITE","ZBLDMODE","ZMESSAGE","ZTOOLTIP" W A,$D(^$WINDOW("W","G","C",A))
W !
;; Attributes a check box does not have.
S ^$WINDOW("W","G","C","TPOS")="LEFT"
W $EREF,!
S ^$WINDOW("W","G","C","ZSTYLE")="CHECK"
W $EREF,!
;; Refused texts leave the value.
S ^$WINDOW("W","G","C","BCOLOR")="1,2"
W $EREF," ",^$WINDOW("W","G","C","BCOLOR"),!
S ^$WINDOW("W","G","C","TFSTYLE")="HEAVY"
W $EREF," ",^$WINDOW("W","G","C","TFSTYLE"),!
;; KILL: back to the defaults, absent ones $DATA 0; ID and TYPE stay.
S ^$WINDOW("W","G","C","VALUE")=1,^$WINDOW("W","G","C","CANCHANGE")=0,^$WINDOW("W","G","C","CHANGED")=1,^$WINDOW("W","G","C","ZTOOLTIP")="tip",^$WINDOW("W","G","C","BCOLOR")="65535,0,0"
F A="VALUE","CANCHANGE","CHANGED","ZTOOLTIP","BCOLOR","ID","TYPE" K ^$WINDOW("W","G","C",A) W A,"=",$G(^$WINDOW("W","G","C",A)),"(",$D(^$WINDOW("W","G","C",A)),") "
W !
;; SITE counts only when the gadget is made.
S ^$WINDOW("W","G","C","SITE")="TB" W $D(^$WINDOW("W","G","C","SITE")),!
;; A value set by M fires nothing and leaves CHANGED alone.
S ^$WINDOW("W","G","C","EVENT","SELECT")="D EV^MWCK",^$WINDOW("W","G","C","EVENT","DESELECT")="D EV^MWCK"
D RUN^MWCK("S ^$WINDOW(""W"",""G"",""C"",""VALUE"")=1") W ^$WINDOW("W","G","C","VALUE"),^$WINDOW("W","G","C","CHANGED"),!
;; Clicks toggle: DESELECT, then SELECT; VALUE and CHANGED are new in the
;; callback.
D RUN^MWCK("D CLICK^MWCK(""C"",2)")
;; With CANCHANGE 0, or inactive, a click changes nothing and fires nothing.
S ^$WINDOW("W","G","C","CANCHANGE")=0 D RUN^MWCK("D CLICK^MWCK(""C"")") W ^$WINDOW("W","G","C","VALUE"),!
S ^$WINDOW("W","G","C","CANCHANGE")=1,^$WINDOW("W","G","C","ACTIVE")=0 D RUN^MWCK("D CLICK^MWCK(""C"")") W ^$WINDOW("W","G","C","VALUE"),!
S ^$WINDOW("W","G","C","ACTIVE")=1
;; The focus before the click: the leave of the gadget that had it first,
;; CHANGE in the place of UNFOCUS once the user changed the box.
S ^$WINDOW("W","G","D","TYPE")="CHECK",^$WINDOW("W","G","D","POS")="10,40",^$WINDOW("W","G","D","TITLE")="&Dark"
F G="C","D" F E="SELECT","DESELECT","FOCUS","UNFOCUS","CHANGE" S ^$WINDOW("W","G",G,"EVENT",E)="D EV^MWCK"
K ^$WINDOW("W","G","D","EVENT","CHANGE")
D RUN^MWCK("D CLICK^MWCK(""D"")")
D RUN^MWCK("D CLICK^MWCK(""C"")")
;; A leave callback that keeps the focus drops the click.
S ^$WINDOW("W","G","C","EVENT","CHANGE")="D KEEP^MWCK",V=^$WINDOW("W","G","D","VALUE")
D RUN^MWCK("D CLICK^MWCK(""D"")")
W ^$DISPLAY(300,"FOCUS")," ",V=^$WINDOW("W","G","D","VALUE"),!
;; Alt and a letter toggles the box whose title marks it; Tab follows
;; NEXTG and leaves the focus where the chain ends (D, until D names C
;; and the chain goes round); F1 asks for HELP.
F G="C","D" K ^$WINDOW("W","G",G,"EVENT","CHANGE"),^$WINDOW("W","G",G,"EVENT","UNFOCUS")
S ^$WINDOW("W","G","C","NEXTG")="D",^$WINDOW("W","G","D","EVENT","HELP")="D EV^MWCK"
D RUN^MWCK("D KEY^MWCK(""C"",100,262)")
D RUN^MWCK("D KEY^MWCK(""D"",100,262)")
D RUN^MWCK("D KEY^MWCK(""D"",9)") W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","D","NEXTG")="C"
D RUN^MWCK("D KEY^MWCK(""D"",9)")
D RUN^MWCK("D KEY^MWCK(""C"",9)")
D RUN^MWCK("D KEY^MWCK(""D"",112)")
W ^$DISPLAY(300,"FOCUS"),!
;; Without SIZE the box is as wide as its title and one character high,
;; the box not counted.
S ^$WINDOW("W","G","C","UNITS")="CHAR" W ^$WINDOW("W","G","C","SIZE")
S ^$WINDOW("W","G","C","TITLE")="Much longer" W " ",^$WINDOW("W","G","C","SIZE")
S ^$WINDOW("W","G","C","SIZE")="4,2" W " ",^$WINDOW("W","G","C","SIZE"),!
;; A box killed in its own callback goes; a click on its window after
;; that reaches nothing.
S ^$WINDOW("W","G","D","EVENT","SELECT")="D GONE^MWCK",^$WINDOW("W","G","D","EVENT","DESELECT")="D GONE^MWCK",H=$$HWND^MWCK("D")
D RUN^MWCK("D CLICKH^MWCK(H)")
W $D(^$WINDOW("W","G","D"))
D RUN^MWCK("D CLICKH^MWCK(H)") W " ",$D(^$WINDOW("W","G","D")),!
