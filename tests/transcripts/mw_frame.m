;; volume: 2048
;; The frame gadget: its attributes, its size fitted to the caption, a
;; SIZE that needs both numbers and not both zero (error 47 on SIZE, the
;; size kept), a zero width or height making a separator line two pixels
;; thick that reads back zero thick, and its mnemonic handing the focus
;; to the gadget NEXTG names.
ZL
MWFR ;frame callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("ELEMENT")),! Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID")),$G(M,256),K,0) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWFR
S ^$WINDOW("W","TITLE")="Frames",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","F","TYPE")="FRAME",^$WINDOW("W","G","F","POS")="10,10",^$WINDOW("W","G","F","TITLE")="&Group"
S A="" F  S A=$O(^$WINDOW("W","G","F",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","F",A)),"(",$D(^$WINDOW("W","G","F",A)),") "
W !
S ^$WINDOW("W","G","F","EVENT","CLICK")="D EV^MWFR"
W $EREF,!
;; SIZE needs a width and a height, not both zero.
S ^$WINDOW("W","G","F","SIZE")="200,100" W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","SIZE")="150"
W $EREF,"/",^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","SIZE")="0,0"
W $EREF,"/",^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","SIZE")=",50"
W $EREF,"/",^$WINDOW("W","G","F","SIZE"),!
;; A zero width is a vertical line, a zero height a horizontal one: two
;; pixels thick, read back zero thick, in any units.
S ^$WINDOW("W","G","F","SIZE")="0,80" W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","SIZE")="150,0" W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","UNITS")="CHAR",^$WINDOW("W","G","F","SIZE")="0,5" W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","UNITS")="PIXEL",^$WINDOW("W","G","F","SIZE")="200,100" W ^$WINDOW("W","G","F","SIZE"),!
;; Without SIZE the frame fits its caption; a frame made with a bad SIZE
;; is made at the size of nothing, with the error.
K ^$WINDOW("W","G","F","SIZE") W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","Z","TYPE")="FRAME",^$WINDOW("W","G","Z","POS")="10,200",^$WINDOW("W","G","Z","SIZE")="0,0"
W $EREF,"/",$D(^$WINDOW("W","G","Z")),"/",^$WINDOW("W","G","Z","SIZE"),!
;; The caption's mnemonic gives the focus to the gadget NEXTG names.
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="20,30",^$WINDOW("W","G","B","TITLE")="In",^$WINDOW("W","G","B","EVENT","FOCUS")="D EV^MWFR"
S ^$WINDOW("W","G","C","TYPE")="BUTTON",^$WINDOW("W","G","C","POS")="300,30",^$WINDOW("W","G","C","TITLE")="Out"
S ^$WINDOW("W","G","F","NEXTG")="B"
D RUN^MWFR("D KEY^MWFR(""C"",103,262)")
W ^$DISPLAY(300,"FOCUS"),!
