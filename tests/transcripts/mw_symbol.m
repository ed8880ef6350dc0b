;; volume: 2048
;; The symbol gadget: its attributes, RESOURCE as a message icon (the
;; question icon at first and after KILL), an icon file, a reference that
;; is refused and one whose file cannot be shown (error 47, the program's
;; icon), and a size held to the icon's.
S ^$WINDOW("W","TITLE")="Symbols",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","S","TYPE")="SYMBOL",^$WINDOW("W","G","S","POS")="10,10"
S A="" F  S A=$O(^$WINDOW("W","G","S",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","S",A)),"(",$D(^$WINDOW("W","G","S",A)),") "
W !
S ^$WINDOW("W","G","S","TITLE")="x"
W $EREF,!
F R="M,ERROR","M,INFO","M,WARN" S ^$WINDOW("W","G","S","RESOURCE")=R W ^$WINDOW("W","G","S","RESOURCE")," "
W !
K ^$WINDOW("W","G","S","RESOURCE") W ^$WINDOW("W","G","S","RESOURCE"),!
S ^$WINDOW("W","G","S","RESOURCE")="M,STOP"
W $EREF,"/",^$WINDOW("W","G","S","RESOURCE"),!
S ^$WINDOW("W","G","S","RESOURCE")="F,picture.bmp"
W $EREF,"/",^$WINDOW("W","G","S","RESOURCE"),!
S ^$WINDOW("W","G","S","RESOURCE")="F,/nonexistent/sign.ico"
W $EREF,"/",^$WINDOW("W","G","S","RESOURCE"),"/",^$WINDOW("W","G","S","SIZE"),!
;; A symbol is never bigger than its icon; smaller shows it cut.
S ^$WINDOW("W","G","S","RESOURCE")="M,QUEST",^$WINDOW("W","G","S","SIZE")="100,100" W ^$WINDOW("W","G","S","SIZE"),!
S ^$WINDOW("W","G","S","SIZE")="20,10" W ^$WINDOW("W","G","S","SIZE"),!
K ^$WINDOW("W","G","S","SIZE") W ^$WINDOW("W","G","S","SIZE"),!
