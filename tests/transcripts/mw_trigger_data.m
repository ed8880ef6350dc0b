;; volume: 2048
;; ETRIGGER takes its event data from a local array, a global or a name
;; indirection naming either: the first level names the event's attributes,
;; deeper nodes and the array's own value are not event data, and the
;; attributes the event type does not admit are dropped.
S ^$WINDOW("W","EVENT","CLICK")="W $G(^$EVENT(""PPOS"")),""/"",$G(^$EVENT(""PBUTTON"")),""/"",$D(^$EVENT(""KEY"")),""/"",$D(^$EVENT(""ZTRIGGER"")),!"
S ^$WINDOW("W","EVENT","KEYDOWN")="W ^$EVENT(""KEY""),!"
K ^D S ^D="root",^D("PPOS")="1,2",^D("PBUTTON")="PB2",^D("KEY")="x",^D("PPOS","DEEP")="3,4"
ETRIGGER ^$WINDOW("W","EVENT","CLICK"):^D
K L S L("KEY")="F1",L("KEY",1)="F2"
ETRIGGER ^$WINDOW("W","EVENT","KEYDOWN"):L
S N="^D(""PPOS"")" S ^D("PPOS","PBUTTON")="PB3"
ETRIGGER ^$WINDOW("W","EVENT","CLICK"):@N
S N="L" ETRIGGER ^$WINDOW("W","EVENT","KEYDOWN"):@N
K ^E ETRIGGER ^$WINDOW("W","EVENT","CLICK"):^E
ESTART 1
;; ETRIGGER of a missing element with data raises its error.
ETRIGGER ^$WINDOW("NONE","EVENT","CLICK"):^D
W $EREF,!
