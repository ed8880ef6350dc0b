;; volume: 2048
;; The text gadget on the headless back end: its attributes with their
;; defaults, the values refused and what KILL does; the size of the text
;; area (five characters by one without VALUE, in character units inside
;; the frame); CHARMAX holding what the user types but not M's VALUE;
;; VALUE, INSELECT and SELECTVAL applied in that order at the end of a
;; command; a masked field reading its text through VALUE only; typing
;; through the gadget (CHANGED and VALUE follow each edit, CHANGE on
;; leaving, CHAR taking the characters, KEYDOWN, a read-only field); the
;; focus before the click; a mnemonic, Tab along NEXTG and Enter on the
;; window's default button, after the CHANGE of the field, which keeps the
;; focus.
ZL
MWTX ;text gadget callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("ELEMENT"))," " W:$G(^$EVENT("KEY"))'="" "KEY=",^$EVENT("KEY")," " W:$G(^$EVENT("NEXTFOCUS"))'="" "NEXTFOCUS=",^$EVENT("NEXTFOCUS")," " W "VALUE=",^$WINDOW("W","G","T","VALUE")," CHANGED=",^$WINDOW("W","G","T","CHANGED"),! Q
KEEP W "keep ",$G(^$EVENT("ELEMENT")),! K ^$EVENT("OK") Q
TRY(A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused: "",^$WINDOW(""W"",""G"",""T"",A),! Q" S ^$WINDOW("W","G","T",A)=V W A,"=",V,": ",^$WINDOW("W","G","T",A),"(",$D(^$WINDOW("W","G","T",A)),")",! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
TYPE(G,S) N H,I S H=$$HWND(G) F I=1:1:$L(S) S X=$&MWAPI.SendWindowMessage(H,258,$A(S,I),0)
 Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
CLICK(G) N H S H=$$HWND(G),X=$&MWAPI.SendWindowMessage(H,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(H,514,0,5*65536+5) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q
SHOW W ^$WINDOW("W","G","T","VALUE"),"|",^$WINDOW("W","G","T","INSELECT"),"|",^$WINDOW("W","G","T","SELECTVAL"),! Q

ZS MWTX
S ^$WINDOW("W","TITLE")="Text",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","T","TYPE")="TEXT",^$WINDOW("W","G","T","POS")="10,30"
S A="" F  S A=$O(^$WINDOW("W","G","T",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","T",A)),"(",$D(^$WINDOW("W","G","T",A)),") "
W !
F A="NEXTG","PTYPE","SITE","TITLE","ZBLDMODE","ZMESSAGE","ZPASSWORDCHAR","ZTOOLTIP","EVENT" W A,"(",$D(^$WINDOW("W","G","T",A)),") "
W !
;; Values refused leave the value; accepted ones read back in their form.
F V=-1,"x",65536,"",3 D TRY^MWTX("CHARMAX",V)
;; A link mode is kept, but without a LINKSOURCE naming a service and a
;; topic the field cannot connect: MWAPI error 47.
F V="auto","AUTOMATIC","NOTIFY" D TRY^MWTX("LINKMODE",V)
F V="PUSH","poke","","REQUEST" D TRY^MWTX("LINKACTION",V)
F V=0,-1,"x",2.5 D TRY^MWTX("LINKTIMEOUT",V)
F V="ab","","*" D TRY^MWTX("ZPASSWORDCHAR",V)
F V="x","1","1,2,3","-3,2" D TRY^MWTX("INSELECT",V)
F V="LEFT","top","RIGHT" D TRY^MWTX("TPOS",V)
;; KILL: CHARMAX and ZHIDESEL stay, LINKMODE, LINKTIMEOUT, TPOS and FRAMED
;; go back to their defaults, ZPASSWORDCHAR and VALUE go, LINKACTION still
;; reads as nothing, ID and TYPE stay.
S ^$WINDOW("W","G","T","VALUE")="abc",^$WINDOW("W","G","T","FRAMED")=0
F A="CHARMAX","ZHIDESEL","LINKMODE","LINKTIMEOUT","TPOS","FRAMED","ZPASSWORDCHAR","VALUE","LINKACTION","ID","TYPE" K ^$WINDOW("W","G","T",A) W A,"=",$G(^$WINDOW("W","G","T",A)),"(",$D(^$WINDOW("W","G","T",A)),") "
W !
;; ZHIDESEL counts only as the field is made.
D TRY^MWTX("ZHIDESEL",0)
;; Without SIZE and VALUE the text area is five characters by one; in
;; character units the size is the text area's, inside the frame.
S ^$WINDOW("W","G","C","TYPE")="TEXT",^$WINDOW("W","G","C","POS")="10,80",^$WINDOW("W","G","C","UNITS")="CHAR",^$WINDOW("W","G","C","SIZE")="10,1"
W ^$WINDOW("W","G","T","SIZE")," ",^$WINDOW("W","G","C","SIZE") S ^$WINDOW("W","G","C","UNITS")="PIXEL" W " ",^$WINDOW("W","G","C","SIZE"),!
S ^$WINDOW("W","G","U","TYPE")="TEXT",^$WINDOW("W","G","U","POS")="10,110",^$WINDOW("W","G","U","FRAMED")=0,^$WINDOW("W","G","U","VALUE")="Fit me"
W ^$WINDOW("W","G","U","SIZE"),!
K ^$WINDOW("W","G","C"),^$WINDOW("W","G","U")
;; VALUE, then INSELECT, then SELECTVAL, whatever the order of the SETs.
S ^$WINDOW("W","G","T","CHARMAX")=0
S ^$WINDOW("W","G","T","SELECTVAL")="hello ",^$WINDOW("W","G","T","INSELECT")="0,0",^$WINDOW("W","G","T","VALUE")="world"
D SHOW^MWTX
S ^$WINDOW("W","G","T","INSELECT")="0,5" D SHOW^MWTX
K ^$WINDOW("W","G","T","SELECTVAL") D SHOW^MWTX
S ^$WINDOW("W","G","T","INSELECT")="3,100" D SHOW^MWTX
S ^$WINDOW("W","G","T","INSELECT")="4,-2" D SHOW^MWTX
K ^$WINDOW("W","G","T","INSELECT") D SHOW^MWTX
;; A masked field gives its text through VALUE alone.
S ^$WINDOW("W","G","T","ZPASSWORDCHAR")="*",^$WINDOW("W","G","T","INSELECT")="0,3" D SHOW^MWTX
K ^$WINDOW("W","G","T","ZPASSWORDCHAR") D SHOW^MWTX
;; CHARMAX holds the user's typing, not M's VALUE.
S ^$WINDOW("W","G","T","CHARMAX")=3,^$WINDOW("W","G","T","VALUE")="abcdef",^$WINDOW("W","G","T","INSELECT")="6,0"
D RUN^MWTX("D TYPE^MWTX(""T"",""x"")") D SHOW^MWTX
S ^$WINDOW("W","G","T","VALUE")="" D RUN^MWTX("D TYPE^MWTX(""T"",""abcde"")") D SHOW^MWTX
S ^$WINDOW("W","G","T","CHARMAX")=0,^$WINDOW("W","G","T","CHANGED")=0
;; Typing: each edit sets CHANGED and VALUE; leaving the field fires
;; CHANGE instead of UNFOCUS while CHANGED is 1.
S ^$WINDOW("W","G","T2","TYPE")="TEXT",^$WINDOW("W","G","T2","POS")="200,30"
S ^$WINDOW("W","G","T","EVENT","CHANGE")="D EV^MWTX",^$WINDOW("W","G","T","EVENT","UNFOCUS")="D EV^MWTX",^$WINDOW("W","G","T","EVENT","FOCUS")="D EV^MWTX"
S ^$WINDOW("W","G","T","VALUE")="",^$DISPLAY(300,"FOCUS")="W,T2"
D RUN^MWTX("D CLICK^MWTX(""T""),TYPE^MWTX(""T"",""Hi!""),KEY^MWTX(""T"",8,258)")
W ^$WINDOW("W","G","T","VALUE"),"|",^$WINDOW("W","G","T","CHANGED"),!
D RUN^MWTX("D CLICK^MWTX(""T2"")")
S ^$WINDOW("W","G","T","CHANGED")=0
D RUN^MWTX("D CLICK^MWTX(""T""),CLICK^MWTX(""T2"")")
;; An edit whose notice has not come yet still makes the leave a CHANGE.
D RUN^MWTX("D CLICK^MWTX(""T""),TYPE^MWTX(""T"",""?""),CLICK^MWTX(""T2"")")
;; CHAR takes the characters it fires for; KEYDOWN names the key.
K ^$WINDOW("W","G","T","EVENT") S ^$WINDOW("W","G","T","EVENT","CHAR")="D EV^MWTX",^$WINDOW("W","G","T","EVENT","KEYDOWN")="D EV^MWTX"
D RUN^MWTX("D CLICK^MWTX(""T""),KEY^MWTX(""T"",36),KEY^MWTX(""T"",65),TYPE^MWTX(""T"",""z"")")
K ^$WINDOW("W","G","T","EVENT")
;; A read-only field takes no typing.
S ^$WINDOW("W","G","T","CANCHANGE")=0 D RUN^MWTX("D TYPE^MWTX(""T"",""no"")") W ^$WINDOW("W","G","T","VALUE"),"|",^$WINDOW("W","G","T","CANCHANGE"),!
S ^$WINDOW("W","G","T","CANCHANGE")=1 D RUN^MWTX("D TYPE^MWTX(""T"",""yes"")") W ^$WINDOW("W","G","T","VALUE"),!
;; The focus comes before the click: the leave callback of the field that
;; had it runs first, then the click's focus; a callback that keeps the
;; focus keeps it.
S ^$WINDOW("W","G","T2","EVENT","UNFOCUS")="D EV^MWTX",^$WINDOW("W","G","T","EVENT","FOCUS")="D EV^MWTX",^$DISPLAY(300,"FOCUS")="W,T2"
D RUN^MWTX("D CLICK^MWTX(""T"")")
W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","T","EVENT","UNFOCUS")="D KEEP^MWTX"
D RUN^MWTX("D CLICK^MWTX(""T2"")")
W ^$DISPLAY(300,"FOCUS"),!
K ^$WINDOW("W","G","T","EVENT"),^$WINDOW("W","G","T2","EVENT")
;; Alt and the title's mnemonic focus the field; Tab follows NEXTG; Enter
;; in a field presses the window's default button.
S ^$WINDOW("W","G","T","TITLE")="&Name",^$WINDOW("W","G","T","NEXTG")="T2"
D RUN^MWTX("D KEY^MWTX(""T2"",110,262)") W ^$DISPLAY(300,"FOCUS"),!
D RUN^MWTX("D KEY^MWTX(""T"",9)") W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","OK","TYPE")="BUTTON",^$WINDOW("W","G","OK","POS")="300,200",^$WINDOW("W","G","OK","TITLE")="OK",^$WINDOW("W","G","OK","EVENT","SELECT")="D EV^MWTX",^$WINDOW("W","DEFBUTTON")="OK"
D RUN^MWTX("D KEY^MWTX(""T2"",13)")
;; F1 in a field asks for its help.
S ^$WINDOW("W","G","T2","EVENT","HELP")="D EV^MWTX"
D RUN^MWTX("D KEY^MWTX(""T2"",112)")
;; Enter presses the default button while the field keeps the focus: the
;; field typed into fires its CHANGE first, and a CHANGE callback that
;; refuses keeps the button from being pressed; let go, the button is
;; pressed, and the keys still go to the field.
S ^$WINDOW("W","G","T","VALUE")="",^$WINDOW("W","G","T","EVENT","CHANGE")="D EV^MWTX,KEEP^MWTX"
D RUN^MWTX("D CLICK^MWTX(""T""),TYPE^MWTX(""T"",""Zed7""),KEY^MWTX(""T"",13)") W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","T","EVENT","CHANGE")="D EV^MWTX"
D RUN^MWTX("D KEY^MWTX(""T"",13)") W ^$DISPLAY(300,"FOCUS"),!
