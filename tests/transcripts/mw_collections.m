;; A window's collections from M: empty collections read as absent, a
;; gadget is made only with its TYPE, a timer or menu takes none, names are
;; checked, and the build-mode selection of a window without gadgets is
;; empty.
S ^$WINDOW("W","TITLE")="w"
W $D(^$WINDOW("W","G")),"/",$O(^$WINDOW("W","G","")),"/",$D(^$WINDOW("W","T")),"/",^$WINDOW("W","ZVALUE"),"/",$D(^$WINDOW("W","ZVALUE")),!
S ^$WINDOW("W","G","OK","POS")="1,1"
W $EREF,"/",$D(^$WINDOW("W","G","OK")),!
S ^$WINDOW("W","G","OK","TYPE")="NOSUCH"
W $EREF,!
S ^$WINDOW("W","G","A B","TYPE")="BUTTON"
W $EREF,!
S ^$WINDOW("W","T","T1","TYPE")="TIMER"
W $EREF,!
S ^$WINDOW("W","ZVALUE","OK")=""
W $EREF,!
K ^$WINDOW("W","G"),^$WINDOW("W","ZVALUE") W $D(^$WINDOW("W","G")),^$WINDOW("W","ZVALUE"),!
