;; volume: 2048
;; Events from M on the virtual clock: specifications under EVENT, events
;; queued by ETRIGGER with data and delivered by the next ESTART with their
;; ^$EVENT attributes, ESTOP inside a callback, ESTART time-outs, a nested
;; ESTART outside a modal window, a failing callback and the entry
;; reference ESTART hands to every callback.
S ^$WINDOW("W","EVENT","CLICK")="D SHOW^MWEV"
S ^$WINDOW("W","EVENT","CLOSE")="W ""close "",^$EVENT(""SEQUENCE""),! ESTOP  W ""not here"",!"
S ^$WINDOW("W","EVENT","RESIZE")="W ""resize"",!"
W $D(^$WINDOW("W","EVENT")),"/",$D(^$WINDOW("W","EVENT","CLICK")),"/",$D(^$WINDOW("W","EVENT","MOVE")),!
S A="" F  S A=$O(^$WINDOW("W","EVENT",A)) Q:A=""  W A,";"
W !
W $O(^$WINDOW("W","EVENT","CLICK","")),"=",^$WINDOW("W","EVENT","CLICK","ENABLE"),"/",$D(^$WINDOW("W","EVENT","CLICK","FILTERIN")),!
S ^$WINDOW("W","EVENT","CLICK","ENABLE")=2
W ^$WINDOW("W","EVENT","CLICK","ENABLE"),!
S ^$WINDOW("W","EVENT","CHAR")="W 1",^$WINDOW("W","EVENT","CHAR","FILTERIN")="a,COMMA,Z65"
W ^$WINDOW("W","EVENT","CHAR","FILTERIN"),"/",$O(^$WINDOW("W","EVENT","CHAR","ENABLE")),!
S ^$WINDOW("W","EVENT","CHAR","FILTERIN")="Z256"
W $D(^$WINDOW("W","EVENT","CHAR","FILTERIN")),!
K ^$WINDOW("W","EVENT","CHAR") W $D(^$WINDOW("W","EVENT","CHAR")),!
S ^$WINDOW("W","EVENT","SELECT")="W 1"
W $EREF,!
ZL
MWEV ;callbacks
SHOW S A="" F  S A=$O(^$EVENT(A)) Q:A=""  W A,"=",^$EVENT(A),";"
 W !
 Q
FAIL W "failing",! S X=1/0 Q
ENTRY W "entry ",$G(^$EVENT("TYPE")),! Q
NEST W "nested" ESTART  Q

ZS MWEV
;; Queued before ESTART, delivered in order; the CLICK's data keeps PPOS
;; and drops KEY; two RESIZEs back to back merge.
K D S D("PPOS")="10,20",D("KEY")="x",D("YOURS")=1
ETRIGGER ^$WINDOW("W","EVENT","CLICK"):D
ETRIGGER ^$WINDOW("W","EVENT","RESIZE")
ETRIGGER ^$WINDOW("W","EVENT","CLOSE")
ESTART
W "back ",$D(^$EVENT),"[",$EC,"]",!
;; A time-out ends a waiting ESTART; events left behind wait for the next.
ESTART 2
W "timed out",!
ESTART 0
ETRIGGER ^$WINDOW("W","EVENT","CLICK")
S ^$WINDOW("W","EVENT","CLICK","ENABLE")=0
ETRIGGER ^$WINDOW("W","EVENT","CLICK")
ESTART 1
;; The entry reference runs after every callback of its ESTART.
S ^$WINDOW("W","EVENT","CLICK","ENABLE")=1
ETRIGGER ^$WINDOW("W","EVENT","CLICK")
ESTART 1:ENTRY^MWEV
;; A nested ESTART needs the focus in a modal window.
S ^$WINDOW("W","EVENT","MAX")="D NEST^MWEV"
ETRIGGER ^$WINDOW("W","EVENT","MAX")
ESTART 1
W $EREF,!
;; A callback that shows an APPLICATION-modal window may wait in an ESTART
;; of its own: the window has the focus by then.
S ^$WINDOW("MD","MODAL")="APPLICATION",^$WINDOW("MD","TITLE")="dialog",^$WINDOW("MD","VISIBLE")=0
S ^$WINDOW("W","EVENT","RESTORE")="S ^$WINDOW(""MD"",""VISIBLE"")=1 ESTART 1 W ""inner ESTART ended, focus "",^$DISPLAY(300,""FOCUS""),! S ^$WINDOW(""MD"",""VISIBLE"")=0"
ETRIGGER ^$WINDOW("W","EVENT","RESTORE")
ESTART 1
W "outer ESTART ended",!
K ^$WINDOW("MD")
;; A callback that fails ends its ESTART with <ZQUIT>.
S ^$WINDOW("W","EVENT","MIN")="D FAIL^MWEV"
ETRIGGER ^$WINDOW("W","EVENT","MIN")
ESTART 5
W "after failure",!
;; Events of a killed window are dropped; ESTOP outside ESTART does nothing.
ETRIGGER ^$WINDOW("W","EVENT","CLICK")
K ^$WINDOW("W")
ESTART 1
ESTOP
;; ETRIGGER of a missing window, of no event keyword, of a bad reference.
ETRIGGER ^$WINDOW("NONE","EVENT","CLICK")
W $EREF,!
S ^$WINDOW("V","TITLE")="v"
ETRIGGER ^$WINDOW("V","EVENT","FOO")
W $EREF,!
ETRIGGER ^$WINDOW("V","EVENT")
S ^$EVENT("OK")=1
W $EREF,!
;; An UNFOCUS can be refused: KILL of OK clears it, SET of it changes nothing.
S ^$WINDOW("V","EVENT","UNFOCUS")="W $D(^$EVENT(""OK"")),^$EVENT(""NEXTFOCUS"") K ^$EVENT(""OK"") S ^$EVENT(""OK"")=1 W $D(^$EVENT(""OK"")),$O(^$EVENT(""""),-1),! ESTOP"
K D S D("NEXTFOCUS")="V,X" ETRIGGER ^$WINDOW("V","EVENT","UNFOCUS"):D
ESTART
;; A routine's line goes on after an ESTART whose callback ran ESTOP, and
;; its GOTO finds its label in that routine, not in the callback's.
ZL
MWLOOP ;ESTART in a loop of GOTOs
A S N=N+1 W N I N>3 W ! Q
 S ^$WINDOW("L","TITLE")="l",^$WINDOW("L","EVENT","CLICK")="ESTOP" ETRIGGER ^$WINDOW("L","EVENT","CLICK") ESTART 1 W "+" G A

ZS MWLOOP
S N=0 D A^MWLOOP
W $ST,!
