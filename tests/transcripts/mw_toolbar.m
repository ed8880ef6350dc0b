;; The TOOLBAR element and its buttons: defaults, $DATA, the walk of the
;; attributes, values read back, creation-time TBPOS and ZBLDMODE, TBSIZE
;; computed from the button size and side, buttons in name order with
;; their attributes, and the errors of refused values.
S ^$WINDOW("W","TITLE")="Bars",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","TB","T1","VISIBLE")=1
S A="" F  S A=$O(^$WINDOW("W","TB","T1",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","TB","T1",A)),"(",$D(^$WINDOW("W","TB","T1",A)),") "
W !
;; A bar on the left is three halves of the button width thick.
S ^$WINDOW("W","TB","L","TBPOS")="LEFT" W ^$WINDOW("W","TB","L","TBPOS"),"/",^$WINDOW("W","TB","L","TBSIZE"),"/",^$WINDOW("W","TB","L","POS"),!
;; The side counts only until the bar is made; a word that is no side is
;; refused (lower case too).
S ^$WINDOW("W","TB","T1","TBPOS")="BOTTOM" W ^$WINDOW("W","TB","T1","TBPOS"),!
S ^$WINDOW("W","TB","T1","TBPOS")="top"
;; Sizes: an empty piece keeps that number; three pieces or a negative
;; number are refused.
S ^$WINDOW("W","TB","T1","BSIZE")=",30" W ^$WINDOW("W","TB","T1","BSIZE"),!
S ^$WINDOW("W","TB","T1","BSIZE")="1,2,3"
S ^$WINDOW("W","TB","T1","ISIZE")="-1,2"
K ^$WINDOW("W","TB","T1","BSIZE") W ^$WINDOW("W","TB","T1","BSIZE"),!
K ^$WINDOW("W","TB","T1","TBSIZE") W ^$WINDOW("W","TB","T1","TBSIZE"),!
S ^$WINDOW("W","TB","T1","TBSIZE")=40 W ^$WINDOW("W","TB","T1","TBSIZE"),!
;; A RESOURCE that names no bitmap is error 47 when applied.
S ^$WINDOW("W","TB","T1","RESOURCE")="F,nosuch.bmp"
W $EREF,!
;; Buttons in name order, each with its caption and eight attributes; $O
;; walks those defined (ACCELERATOR, AID, EVENT and ZTOOLTIP once set).
S ^$WINDOW("W","TB","T1","CHOICE","save")="Save",^$WINDOW("W","TB","T1","CHOICE","open")="Open"
S ^$WINDOW("W","TB","T1","CHOICE",2)=""
S A="" F  S A=$O(^$WINDOW("W","TB","T1","CHOICE",A)) Q:A=""  W A,"=",^$WINDOW("W","TB","T1","CHOICE",A),"(",$D(^$WINDOW("W","TB","T1","CHOICE",A)),") "
W !,$D(^$WINDOW("W","TB","T1","CHOICE")),!
S A="" F  S A=$O(^$WINDOW("W","TB","T1","CHOICE","open",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","TB","T1","CHOICE","open",A)),"(",$D(^$WINDOW("W","TB","T1","CHOICE","open",A)),") "
W !
S ^$WINDOW("W","TB","T1","CHOICE","open","ZTOOLTIP")="Open a file",^$WINDOW("W","TB","T1","CHOICE","open","ACCELERATOR")="CTRL+O"
W ^$WINDOW("W","TB","T1","CHOICE","open","ZTOOLTIP"),"/",^$WINDOW("W","TB","T1","CHOICE","open","ACCELERATOR"),!
S A="" F  S A=$O(^$WINDOW("W","TB","T1","CHOICE","open",A),-1) Q:A=""  W A,"(",$D(^$WINDOW("W","TB","T1","CHOICE","open",A)),") "
W !
S ^$WINDOW("W","TB","T1","CHOICE","open","ACCELERATOR")="CTRL+NOKEY"
;; STYLE resets VALUE; VALUE within what the style admits.
S ^$WINDOW("W","TB","T1","CHOICE","save","STYLE")="CHECK",^$WINDOW("W","TB","T1","CHOICE","save","VALUE")=2
W ^$WINDOW("W","TB","T1","CHOICE","save","VALUE") S ^$WINDOW("W","TB","T1","CHOICE","save","STYLE")="RADIO" W ^$WINDOW("W","TB","T1","CHOICE","save","VALUE"),!
S ^$WINDOW("W","TB","T1","CHOICE","save","VALUE")=2
S ^$WINDOW("W","TB","T1","CHOICE","open","VALUE")=1
S ^$WINDOW("W","TB","T1","CHOICE","save","STYLE")="BUTTON"
S ^$WINDOW("W","TB","T1","CHOICE","save","IMAGE")=70000
S ^$WINDOW("W","TB","T1","CHOICE","save","IMAGE")=3 W ^$WINDOW("W","TB","T1","CHOICE","save","IMAGE"),!
;; Events of a button, and of the bar.
S ^$WINDOW("W","TB","T1","CHOICE","save","EVENT","SELECT")="SEL^X",^$WINDOW("W","TB","T1","EVENT","CLICK")="CL^X"
W $D(^$WINDOW("W","TB","T1","CHOICE","save","EVENT")),"/",$D(^$WINDOW("W","TB","T1","EVENT")),!
S ^$WINDOW("W","TB","T1","CHOICE","save","EVENT","CLICK")="X"
;; KILL of a button, then of CHOICE.
K ^$WINDOW("W","TB","T1","CHOICE",2) W $O(^$WINDOW("W","TB","T1","CHOICE","")),!
K ^$WINDOW("W","TB","T1","CHOICE") W $D(^$WINDOW("W","TB","T1","CHOICE")),!
;; A toolbar takes no TYPE; the bar goes with KILL.
S ^$WINDOW("W","TB","T2","TYPE")="TOOLBAR"
K ^$WINDOW("W","TB","T1") W $D(^$WINDOW("W","TB","T1")),"/",$O(^$WINDOW("W","TB","")),!
K ^$WINDOW("W")
;; A window has command slots for 240 menus and toolbars: the 241st
;; toolbar is refused with error -1 and is not left behind; a freed slot
;; takes the next one.
F I=1:1:240 S ^$WINDOW("S","TB","B"_I,"VISIBLE")=1
S ^$WINDOW("S","TB","X","VISIBLE")=1
W $EREF,"/",$D(^$WINDOW("S","TB","X")),!
K ^$WINDOW("S","TB","B1") S ^$WINDOW("S","TB","X","VISIBLE")=1 W $D(^$WINDOW("S","TB","X")),!
;; A toolbar numbers at most 255 buttons.
F I=1:1:255 S ^$WINDOW("S","TB","X","CHOICE",I)=""
S ^$WINDOW("S","TB","X","CHOICE",256)=""
W $D(^$WINDOW("S","TB","X","CHOICE",256)),"/",$O(^$WINDOW("S","TB","X","CHOICE",""),-1),!
K ^$WINDOW("S")
