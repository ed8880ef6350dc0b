;; ^$DISPLAY(300): the display made at start, its attributes with the
;; headless screen's fixed facts, SET and KILL back to the defaults, the
;; clipboard, user attributes, refused values and KILL of the display.
W $O(^$DISPLAY("")),"/",$O(^$DISPLAY(300)),"/",$O(^$DISPLAY(300),-1),"/",$D(^$DISPLAY),"/",$D(^$DISPLAY(300)),"/",$D(^$DISPLAY(301)),!
S A="" F  S A=$O(^$DISPLAY(300,A)) Q:A=""  W A,"=",$G(^$DISPLAY(300,A)),"(",$D(^$DISPLAY(300,A)),") "
W !
S ^$DISPLAY(300,"FSIZE")=8,^$DISPLAY(300,"BCOLOR")="65535,0,0",^$DISPLAY(300,"ZOEMDB")=5,^$DISPLAY(300,"UNITS")="CHAR"
W ^$DISPLAY(300,"FSIZE"),"/",^$DISPLAY(300,"BCOLOR"),"/",^$DISPLAY(300,"ZOEMDB"),"/",^$DISPLAY(300,"SIZE"),!
;; A new window inherits the display's colours, font and units.
S ^$WINDOW("W","TITLE")="w"
W ^$WINDOW("W","FSIZE"),"/",^$WINDOW("W","BCOLOR"),"/",^$WINDOW("W","UNITS"),!
K ^$DISPLAY(300,"FSIZE"),^$DISPLAY(300,"ZOEMDB")
W ^$DISPLAY(300,"FSIZE"),"/",^$DISPLAY(300,"ZOEMDB"),!
;; Read-only attributes accept a SET and keep their value.
S ^$DISPLAY(300,"SPECTRUM")=2,^$DISPLAY(300,"ZVERSION")="x",^$DISPLAY(300,"SIZE")="1,1"
W ^$DISPLAY(300,"SPECTRUM"),"/",^$DISPLAY(300,"ZVERSION"),"/",^$DISPLAY(300,"SIZE"),!
S ^$DISPLAY(300,"CLIPBOARD")="copied",^$DISPLAY(300,"YNOTE")="n"
W ^$DISPLAY(300,"CLIPBOARD"),"/",^$DISPLAY(300,"YNOTE"),"/",$O(^$DISPLAY(300,"UNITS")),!
K ^$DISPLAY(300,"CLIPBOARD") W "[",^$DISPLAY(300,"CLIPBOARD"),"]",!
;; Refused values, and names that are no attributes of the display.
S ^$DISPLAY(300,"FSTYLE")="HEAVY"
W $EREF,"/",^$DISPLAY(300,"FSTYLE"),!
S ^$DISPLAY(300,"TITLE")="t"
W $EREF,!
S ^$DISPLAY(301,"FSIZE")=1
W $EREF,!
S ^$DISPLAY(300,"FOCUS")="NOWIN"
W $EREF,!
;; The focus goes to a window that can take it and reads back live; the
;; empty text takes it from the program's windows; a hidden window or a
;; gadget that does not exist refuses it.
S ^$DISPLAY(300,"FOCUS")="W" W ^$DISPLAY(300,"FOCUS"),!
S ^$DISPLAY(300,"FOCUS")="" W "[",^$DISPLAY(300,"FOCUS"),"]",!
S ^$WINDOW("W","VISIBLE")=0,^$DISPLAY(300,"FOCUS")="W"
W $EREF,"[",^$DISPLAY(300,"FOCUS"),"]",!
S ^$WINDOW("W","VISIBLE")=1,^$DISPLAY(300,"FOCUS")="W,NOGADGET"
W $EREF,!
S ^$DISPLAY(300,"FOCUS")="W" K ^$DISPLAY(300,"FOCUS") W "[",^$DISPLAY(300,"FOCUS"),"]",!
;; KILL of the display restores every default and keeps the display.
S ^$DISPLAY(300,"FSIZE")=20,^$DISPLAY(300,"TBCOLOR")="1,1,1"
K ^$DISPLAY(300)
W ^$DISPLAY(300,"FSIZE"),"/",^$DISPLAY(300,"UNITS"),"/",$D(^$DISPLAY(300,"TBCOLOR")),"/",$D(^$DISPLAY(300,"YNOTE")),"/",$D(^$DISPLAY(300)),!
;; PTYPE stands over every window while set; a file that cannot be shown
;; is error 47 and stays set; KILL takes it away.
S ^$DISPLAY(300,"PTYPE")="M,WAIT" W ^$DISPLAY(300,"PTYPE"),"/",$D(^$DISPLAY(300,"PTYPE")),!
S ^$DISPLAY(300,"PTYPE")="F,nowhere.cur"
W $EREF,"/",^$DISPLAY(300,"PTYPE"),!
K ^$DISPLAY(300,"PTYPE") W $D(^$DISPLAY(300,"PTYPE")),!
