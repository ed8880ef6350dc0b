;; A window's timer from M on the virtual clock: its attributes, INTERVAL
;; refused unless positive, TIMER events about once an INTERVAL while
;; ESTART runs, each with its ^$EVENT attributes, none while the timer or
;; its window is inactive, and ESTOP from the third callback.
S ^$WINDOW("W","T","T1","EVENT","TIMER")="S N=N+1 W ""tick "",N,"" "",^$EVENT(""ELEMENT""),"" "",^$EVENT(""WINDOW""),"" "",^$EVENT(""TYPE""),! I N=3 ESTOP"
S A="" F  S A=$O(^$WINDOW("W","T","T1",A)) Q:A=""  W A,"(",$D(^$WINDOW("W","T","T1",A)),") "
W !
S ^$WINDOW("W","T","T1","INTERVAL")=0
W $EREF,!
S ^$WINDOW("W","T","T1","INTERVAL")=-2
W $EREF,!
S ^$WINDOW("W","T","T1","INTERVAL")="1.23456789" W ^$WINDOW("W","T","T1","INTERVAL"),!
S ^$WINDOW("W","T","T1","INTERVAL")=.5,N=0 ESTART  W "stopped after ",N,!
S ^$WINDOW("W","T","T1","ACTIVE")=0,N=0 ESTART 2 W "inactive timer: ",N,!
S ^$WINDOW("W","T","T1","ACTIVE")=1,^$WINDOW("W","ACTIVE")=0,N=0 ESTART 2 W "inactive window: ",N,!
S ^$WINDOW("W","ACTIVE")=1 K ^$WINDOW("W","T","T1","INTERVAL") S N=0 ESTART 2 W "no interval: ",N,"/",$D(^$WINDOW("W","T","T1","INTERVAL")),!
K ^$WINDOW("W","T") W $D(^$WINDOW("W","T")),!
