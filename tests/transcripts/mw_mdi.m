;; MDI frames (ZMDI) and their children (ZMDICHILD): attribute names in
;; keyword order, defaults, TYPE, the errors of a child's PARENT, ZMDIACTIVE
;; as children are made, hidden, disabled and killed, MENUBAR naming the
;; frame's menus, and children going with their frame.
S ^$WINDOW("F","TYPE")="ZMDI",^$WINDOW("F","TITLE")="Frame",^$WINDOW("F","SIZE")="500,350"
W ^$WINDOW("F","TYPE"),"/",$D(^$WINDOW("F","ZMDIACTIVE")),"/[",^$WINDOW("F","ZMDIACTIVE"),"]/",^$WINDOW("F","DISPLAY"),!
S A="" F  S A=$O(^$WINDOW("F",A)) Q:A=""  W A," "
W !
F A="ACTIVE","ICONIFY","MIN","RESIZE","VISIBLE","ZMAX","ZPROTECT" W A,"=",^$WINDOW("F",A)," "
W !
;; ZMDIACTIVE is read only.
S ^$WINDOW("F","ZMDIACTIVE")="X"
W $EREF,!
;; A frame on another display: error 47, and the frame is made on 300.
S ^$WINDOW("F2","TYPE")="ZMDI",^$WINDOW("F2","DISPLAY")=2,^$WINDOW("F2","SIZE")="300,200"
W $EREF,"/",$D(^$WINDOW("F2")),"/",^$WINDOW("F2","DISPLAY"),!
K ^$WINDOW("F2")
;; A child needs PARENT (52), naming a window (48) that is a ZMDI frame
;; (47); the child is not made.
S ^$WINDOW("C0","TYPE")="ZMDICHILD"
W $EREF,"/",$D(^$WINDOW("C0")),!
S ^$WINDOW("C0","TYPE")="ZMDICHILD",^$WINDOW("C0","PARENT")="NOSUCH"
W $EREF,"/",$D(^$WINDOW("C0")),!
S ^$WINDOW("P","TITLE")="plain"
S ^$WINDOW("C0","TYPE")="ZMDICHILD",^$WINDOW("C0","PARENT")="P"
W $EREF,"/",$D(^$WINDOW("C0")),!
K ^$WINDOW("P")
;; A child made shown and enabled becomes the active one.
S ^$WINDOW("A","TYPE")="ZMDICHILD",^$WINDOW("A","PARENT")="F",^$WINDOW("A","TITLE")="a"
W ^$WINDOW("F","ZMDIACTIVE"),"/",^$WINDOW("A","TYPE"),"/",^$WINDOW("A","PARENT"),"/",^$WINDOW("A","SCROLL"),!
S ^$WINDOW("B","TYPE")="ZMDICHILD",^$WINDOW("B","PARENT")="F",^$WINDOW("B","TITLE")="b"
S ^$WINDOW("C","TYPE")="ZMDICHILD",^$WINDOW("C","PARENT")="F",^$WINDOW("C","TITLE")="c"
W ^$WINDOW("F","ZMDIACTIVE"),!
S A="" F  S A=$O(^$WINDOW("A",A)) Q:A=""  W A," "
W !
;; PARENT is set at creation only.
S ^$WINDOW("A","PARENT")="G" W ^$WINDOW("A","PARENT"),!
;; Hiding the active child hands the activation to the first sibling in
;; name order that can take it; a disabled one cannot.
S ^$WINDOW("B","ACTIVE")=0
S ^$WINDOW("C","VISIBLE")=0 W ^$WINDOW("F","ZMDIACTIVE"),!
S ^$WINDOW("A","VISIBLE")=0 W "[",^$WINDOW("F","ZMDIACTIVE"),"]",!
;; With no child active, the first one that can again takes it; one shown
;; later does not.
S ^$WINDOW("B","ACTIVE")=1 W "[",^$WINDOW("F","ZMDIACTIVE"),"]",!
S ^$WINDOW("A","VISIBLE")=1,^$WINDOW("C","VISIBLE")=1 W ^$WINDOW("F","ZMDIACTIVE"),!
;; A child made hidden does not take it.
S ^$WINDOW("H","TYPE")="ZMDICHILD",^$WINDOW("H","PARENT")="F",^$WINDOW("H","VISIBLE")=0
W ^$WINDOW("F","ZMDIACTIVE"),!
K ^$WINDOW("H")
;; Killing the active child activates a sibling.
K ^$WINDOW("B") W ^$WINDOW("F","ZMDIACTIVE"),"/",$D(^$WINDOW("B")),!
;; The children inherit the frame's appearance and units.
S ^$WINDOW("F","UNITS")="CHAR",^$WINDOW("F","COLOR")="0,0,65535"
S ^$WINDOW("D","TYPE")="ZMDICHILD",^$WINDOW("D","PARENT")="F"
W ^$WINDOW("D","UNITS"),"/",^$WINDOW("D","COLOR"),!
;; MENUBAR must name one of the frame's menus (47).
S ^$WINDOW("D","MENUBAR")="NOMENU"
W $EREF,!
K ^$WINDOW("D","MENUBAR")
;; A frame's children go with it; a child can then no longer be made in it.
K ^$WINDOW("F")
W $D(^$WINDOW("A")),$D(^$WINDOW("C")),$D(^$WINDOW("D")),!
S ^$WINDOW("E","TYPE")="ZMDICHILD",^$WINDOW("E","PARENT")="F"
W $EREF,"/",$D(^$WINDOW("E")),!
;; KILL of every window takes a frame's protected child with the frame and
;; passes over no other window.
S ^$WINDOW("F","TYPE")="ZMDI",^$WINDOW("F","SIZE")="500,350"
S ^$WINDOW("A","TYPE")="ZMDICHILD",^$WINDOW("A","PARENT")="F",^$WINDOW("A","ZPROTECT")=1
S ^$WINDOW("G","TITLE")="g",^$WINDOW("H","TITLE")="h",^$WINDOW("P","ZPROTECT")=1
K ^$WINDOW
W $D(^$WINDOW("A")),$D(^$WINDOW("F")),$D(^$WINDOW("G")),$D(^$WINDOW("H")),$D(^$WINDOW("P")),!
