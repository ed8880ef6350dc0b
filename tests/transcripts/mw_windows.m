;; Plain windows shown on the headless window layer: POS and SIZE read
;; what the window has, in its UNITS; a window made without SIZE takes the
;; right and bottom edges of the gadgets made with it (made in one command,
;; by a MERGE or a SET that names a gadget first), each side SIZE leaves
;; open, and is 1 by 1 pixel
;; without gadgets; the font functions measure with the fixed
;; metrics, refuse units and fonts they cannot read with MWAPI error 53,
;; and want exactly their number of arguments.
S ^$WINDOW("W","TITLE")="Hello",^$WINDOW("W","POS")="100,80",^$WINDOW("W","SIZE")="300,200"
W ^$WINDOW("W","POS"),"/",^$WINDOW("W","SIZE"),"/",^$WINDOW("W","TITLE"),!
S ^$WINDOW("W","UNITS")="CHAR" W ^$WINDOW("W","POS"),"/",^$WINDOW("W","SIZE"),!
S ^$WINDOW("W","SIZE")="20,5" W ^$WINDOW("W","SIZE"),"/",^$WINDOW("W","SIZEWIN"),!
S ^$WINDOW("V","TITLE")="no size" W ^$WINDOW("V","SIZE"),!
K A S A("TITLE")="fitted",A("G","B","TYPE")="BUTTON",A("G","B","POS")="10,20",A("G","B","SIZE")="80,30" M ^$WINDOW("U")=A W ^$WINDOW("U","SIZE"),!
S A("SIZE")=",200" M ^$WINDOW("T")=A W ^$WINDOW("T","SIZE"),! K ^$WINDOW("T"),^$WINDOW("U")
S ^$WINDOW("S","G","B","TYPE")="BUTTON",^$WINDOW("S","G","B","POS")="10,10",^$WINDOW("S","G","B","SIZE")="50,20",^$WINDOW("S","G","C","TYPE")="BUTTON",^$WINDOW("S","G","C","POS")="70,40",^$WINDOW("S","G","C","SIZE")="30,30" W ^$WINDOW("S","SIZE"),! K ^$WINDOW("S")
W $WFONT("M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WFONT("M,FIXED",24,"BOLD","POINT"),!
W $WTWIDTH("abc","M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WTFIT("abcdef",20,"M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WTFIT("abcdef",48,"M,DEFAULT",12,"NORMAL","PIXEL"),!
W $WFONT("M,DEFAULT",12,"NORMAL","CHAR")
W $EREF,!
W $WFONT("M,DEFAULT",0,"NORMAL","PIXEL")
W $WFONT("M,DEFAULT",12,"NORMAL")
W $WTWIDTH("a","M,DEFAULT",12,"NORMAL","PIXEL","X")
K ^$WINDOW("W") W $D(^$WINDOW("W")),$D(^$WINDOW("V")),!
