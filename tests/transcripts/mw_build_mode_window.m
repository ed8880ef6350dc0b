;; A window's ZBLDMODE: build mode is asked for when the window is made;
;; a window made in build mode goes in and out of target mode at any time
;; (SET "TARGET", SET "", KILL), one made without it refuses every later
;; ZBLDMODE with MWAPI error 47 and stays out of build mode.
S ^$WINDOW("B","TITLE")="build",^$WINDOW("B","ZBLDMODE")="" W $D(^$WINDOW("B","ZBLDMODE")),"[",^$WINDOW("B","ZBLDMODE"),"]",!
S ^$WINDOW("B","ZBLDMODE")="TARGET" W "[",^$WINDOW("B","ZBLDMODE"),"]",!
S ^$WINDOW("B","ZBLDMODE")="" W "[",^$WINDOW("B","ZBLDMODE"),"]",!
S ^$WINDOW("B","ZBLDMODE")="TARGET" K ^$WINDOW("B","ZBLDMODE") W $D(^$WINDOW("B","ZBLDMODE")),"[",^$WINDOW("B","ZBLDMODE"),"]",!
S ^$WINDOW("T","TITLE")="target",^$WINDOW("T","ZBLDMODE")="TARGET" W "[",^$WINDOW("T","ZBLDMODE"),"]",!
S ^$WINDOW("T","ZBLDMODE")="" W "[",^$WINDOW("T","ZBLDMODE"),"]",!
S ^$WINDOW("B","ZBLDMODE")="MOVE"
W $EREF,"[",^$WINDOW("B","ZBLDMODE"),"]",!
S ^$WINDOW("P","TITLE")="plain"
S ^$WINDOW("P","ZBLDMODE")="TARGET"
W $EREF,"/",$D(^$WINDOW("P","ZBLDMODE")),!
S ^$WINDOW("P","ZBLDMODE")=""
W $EREF,"/",$D(^$WINDOW("P","ZBLDMODE")),!
K ^$WINDOW
