;; volume: 2048
;; classes: shipped
;; A CUSTOM gadget hosting a control invisible at run time: made in a
;; running window with VISIBLE 0 (a SET of VISIBLE 1 leaves it hidden),
;; its object reached and called like any control's, placed and moved;
;; in a window being built it is made visible like any control.
ZL
MWCH ;hidden controls
SHOW(W) W $EREF," ",$D(^$WINDOW(W,"G","T"))," ",^$WINDOW(W,"G","T","VISIBLE")," ",$D(^$WINDOW(W,"G","T","SIZE")),! Q

ZS MWCH
S ^$WINDOW("W","TITLE")="Hidden",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","T","TYPE")="CUSTOM,ZvkTest.Invisible",^$WINDOW("W","G","T","POS")="10,10"
D SHOW^MWCH("W")
S O=^$WINDOW("W","G","T"),O.Caption="Ticks",O.Number=3 W O.Caption," ",O.Number," ",O.Name,!
S ^$WINDOW("W","G","T","POS")="20,30" W ^$WINDOW("W","G","T","POS")," ",^$WINDOW("W","G","T","VISIBLE"),!
S ^$WINDOW("W","G","T","VISIBLE")=1 W ^$WINDOW("W","G","T","VISIBLE"),!
K ^$WINDOW("W","G","T","VISIBLE") W ^$WINDOW("W","G","T","VISIBLE"),!
;; Made with VISIBLE 1 given: hidden all the same.
S ^$WINDOW("W","G","U","TYPE")="CUSTOM,ZvkTest.Invisible",^$WINDOW("W","G","U","POS")="10,90",^$WINDOW("W","G","U","VISIBLE")=1
W $EREF," ",^$WINDOW("W","G","U","VISIBLE"),!
;; A window being built shows it.
S ^$WINDOW("B","TITLE")="Built",^$WINDOW("B","ZBLDMODE")="",^$WINDOW("B","G","T","TYPE")="CUSTOM,ZvkTest.Invisible",^$WINDOW("B","G","T","POS")="10,10"
D SHOW^MWCH("B")
K ^$WINDOW("W","G","T") W $D(^$WINDOW("W","G","T"))," ",O.Caption,!
K ^$WINDOW("W"),^$WINDOW("B") W $D(^$WINDOW("W")),$D(^$WINDOW("B")),!
