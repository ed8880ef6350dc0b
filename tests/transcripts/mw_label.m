;; volume: 2048
;; The label gadget: its attributes with their defaults (no EVENT, no
;; ACTIVE), the values refused, FRAMED counting when the label is made,
;; its size fitted to the title (with the border), the size in character
;; units inside the border, and its mnemonic handing the focus to the
;; gadget NEXTG names (nothing when that one is hidden), never to itself.
ZL
MWLB ;label callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("ELEMENT")),! Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID")),$G(M,256),K,0) Q
CLICK(G) N H S H=$&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID")),X=$&MWAPI.SendWindowMessage(H,513,1,65537),X=$&MWAPI.SendWindowMessage(H,514,0,65537) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWLB
S ^$WINDOW("W","TITLE")="Labels",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","L","TYPE")="LABEL",^$WINDOW("W","G","L","POS")="10,10"
S A="" F  S A=$O(^$WINDOW("W","G","L",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","L",A)),"(",$D(^$WINDOW("W","G","L",A)),") "
W !
;; A label has no events and no ACTIVE.
S ^$WINDOW("W","G","L","EVENT","CLICK")="D EV^MWLB"
W $EREF,!
S ^$WINDOW("W","G","L","ACTIVE")=0
W $EREF,!
S ^$WINDOW("W","G","L","BCOLOR")="1,2"
W $EREF,"/",^$WINDOW("W","G","L","BCOLOR"),!
S ^$WINDOW("W","G","L","BCOLOR")="65535,0,0" W ^$WINDOW("W","G","L","BCOLOR") K ^$WINDOW("W","G","L","BCOLOR") W "/",^$WINDOW("W","G","L","BCOLOR"),"/",$D(^$WINDOW("W","G","L","BCOLOR")),!
;; The title sizes the label: one line of text, its mnemonic marks out.
S ^$WINDOW("W","G","L","TITLE")="&Name:" W ^$WINDOW("W","G","L","SIZE"),!
K ^$WINDOW("W","G","L","TITLE") W $D(^$WINDOW("W","G","L","TITLE")),!
;; FRAMED counts when the label is made: the border is a pixel a side.
S ^$WINDOW("W","G","F","TYPE")="LABEL",^$WINDOW("W","G","F","POS")="10,40",^$WINDOW("W","G","F","FRAMED")=1,^$WINDOW("W","G","F","TITLE")="Name:"
W ^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","F","UNITS")="CHAR",^$WINDOW("W","G","F","SIZE")="10,1" W ^$WINDOW("W","G","F","SIZE") S ^$WINDOW("W","G","F","UNITS")="PIXEL" W " ",^$WINDOW("W","G","F","SIZE"),!
S ^$WINDOW("W","G","E","TYPE")="LABEL",^$WINDOW("W","G","E","POS")="10,70",^$WINDOW("W","G","E","FRAMED")=1
W ^$WINDOW("W","G","E","SIZE"),!
;; The mnemonic of a label gives the focus to the gadget NEXTG names; a
;; click on a label leaves the focus where it was.
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="100,10",^$WINDOW("W","G","B","TITLE")="Go",^$WINDOW("W","G","B","EVENT","FOCUS")="D EV^MWLB"
S ^$WINDOW("W","G","C","TYPE")="BUTTON",^$WINDOW("W","G","C","POS")="200,10",^$WINDOW("W","G","C","TITLE")="Other",^$WINDOW("W","G","C","EVENT","FOCUS")="D EV^MWLB"
S ^$WINDOW("W","G","L","TITLE")="&Name:",^$WINDOW("W","G","L","NEXTG")="B"
D RUN^MWLB("D KEY^MWLB(""C"",110,262)")
W ^$DISPLAY(300,"FOCUS"),!
D RUN^MWLB("D CLICK^MWLB(""L"")")
W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","B","VISIBLE")=0
D RUN^MWLB("D CLICK^MWLB(""C""),KEY^MWLB(""C"",110,262)")
W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","L","NEXTG")="NOSUCH"
W $EREF,!
