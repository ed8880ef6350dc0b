;; The focus given in the SET command that makes its window (or changes
;; it) goes there once the command's other arguments are applied; a focus
;; the window cannot take is the command's error, as it is in a SET of its
;; own.
S ^$W("D","TITLE")="D",^$DISPLAY(300,"FOCUS")="D" W ^$DISPLAY(300,"FOCUS"),!
S ^$W("E","TITLE")="E",^$W("E","G","T","TYPE")="TEXT",^$W("E","G","T","POS")="1,1",^$DISPLAY(300,"FOCUS")="E,T" W ^$DISPLAY(300,"FOCUS"),!
S ^$W("D","TITLE")="D again",^$DISPLAY(300,"FOCUS")="D" W ^$DISPLAY(300,"FOCUS"),!
S ^$DISPLAY(300,"FOCUS")="E,T",^$W("D","TITLE")="D" W ^$DISPLAY(300,"FOCUS"),!
S ^$W("F","TITLE")="F",^$DISPLAY(300,"FOCUS")="F,NO" W "not here",!
W $EREF,!
S ^$W("G","VISIBLE")=0,^$DISPLAY(300,"FOCUS")="G" W "not here",!
W $EREF,"/",$D(^$W("G")),"/",^$DISPLAY(300,"FOCUS"),!
