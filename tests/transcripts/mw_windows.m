;; Plain windows shown on the headless window layer: POS and SIZE read
;; what the window has, in its UNITS; a window that gives no size opens at
;; three quarters of the screen; the font functions measure with the fixed
;; metrics, refuse units and fonts they cannot read with MWAPI error 53,
;; and want exactly their number of arguments.
S ^$WINDOW("W","TITLE")="Hello",^$WINDOW("W","POS")="100,80",^$WINDOW("W","SIZE")="300,200"
W ^$WINDOW("W","POS"),"/",^$WINDOW("W","SIZE"),"/",^$WINDOW("W","TITLE"),!
S ^$WINDOW("W","UNITS")="CHAR" W ^$WINDOW("W","POS"),"/",^$WINDOW("W","SIZE"),!
S ^$WINDOW("W","SIZE")="20,5" W ^$WINDOW("W","SIZE"),"/",^$WINDOW("W","SIZEWIN"),!
S ^$WINDOW("V","TITLE")="no size" W ^$WINDOW("V","SIZE"),!
W $WFONT("M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WFONT("M,FIXED",24,"BOLD","POINT"),!
W $WTWIDTH("abc","M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WTFIT("abcdef",20,"M,DEFAULT",12,"NORMAL","PIXEL"),"/",$WTFIT("abcdef",48,"M,DEFAULT",12,"NORMAL","PIXEL"),!
W $WFONT("M,DEFAULT",12,"NORMAL","CHAR")
W $EREF,!
W $WFONT("M,DEFAULT",0,"NORMAL","PIXEL")
W $WFONT("M,DEFAULT",12,"NORMAL")
W $WTWIDTH("a","M,DEFAULT",12,"NORMAL","PIXEL","X")
K ^$WINDOW("W") W $D(^$WINDOW("W")),$D(^$WINDOW("V")),!
