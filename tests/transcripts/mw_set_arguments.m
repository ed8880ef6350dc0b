;; The arguments of one SET change the window variables together: what
;; they change is applied when the command ends, so a window made by its
;; TITLE takes MODAL, RESIZE, PARENT and TIED from later arguments, which
;; a command of their own gives too late (they count only before the
;; first apply).  An argument in error stops the command there, what the
;; arguments before it changed applied as line by line; an error found
;; when the command applies is raised at its end.
;; Window made by TITLE, then its creation-time attributes, in one SET.
S ^$WINDOW("WM","TITLE")="m",^$WINDOW("WM","MODAL")="APPLICATION"
W "MODAL=",$G(^$WINDOW("WM","MODAL")),!
S ^$WINDOW("WR","TITLE")="r",^$WINDOW("WR","RESIZE")=0
W "RESIZE=",$G(^$WINDOW("WR","RESIZE")),!
S ^$WINDOW("WP","TITLE")="p",^$WINDOW("WP","PARENT")="WR",^$WINDOW("WP","TIED")=1,^$WINDOW("WP","POS")="10,20"
W "PARENT=",$G(^$WINDOW("WP","PARENT"))," TIED=",$G(^$WINDOW("WP","TIED"))," POS=",^$WINDOW("WP","POS"),!
;; The same by commands of their own: the window is made by the first.
S ^$WINDOW("LM","TITLE")="m" S ^$WINDOW("LM","MODAL")="APPLICATION" S ^$WINDOW("LM","RESIZE")=0
S ^$WINDOW("LM","PARENT")="WR" S ^$WINDOW("LM","TIED")=1
W "MODAL=",$G(^$WINDOW("LM","MODAL"))," RESIZE=",^$WINDOW("LM","RESIZE")," PARENT=",$G(^$WINDOW("LM","PARENT"))," TIED=",^$WINDOW("LM","TIED"),!
;; A timer made by its first attribute runs on the INTERVAL of the same
;; SET; a timer takes no TYPE (error 46 on its node, as line by line), and
;; the command stops there.
S ^$WINDOW("W","T","T1","EVENT","TIMER")="S N=N+1 W ""tick "",N,! I N=2 ESTOP",^$WINDOW("W","T","T1","INTERVAL")=.5,N=0 ESTART  W "stopped after ",N,!
S ^$WINDOW("W","T","T2","TYPE")="TIMER",^$WINDOW("W","T","T2","INTERVAL")=5
W $EREF,"/",$D(^$WINDOW("W","T","T2")),!
;; Two windows in one SET, each with all its arguments.
S ^$WINDOW("A","TITLE")="a",^$WINDOW("B","TITLE")="b",^$WINDOW("A","RESIZE")=0,^$WINDOW("B","PARENT")="A",^$WINDOW("B","TIED")=1
W ^$WINDOW("A","RESIZE"),"/",^$WINDOW("A","TITLE"),"/",^$WINDOW("B","PARENT"),"/",^$WINDOW("B","TIED"),"/",^$WINDOW("B","TITLE"),!
;; A refused BCOLOR: the window is made and applied with what the
;; arguments before it gave (RESIZE among them), the arguments after it
;; do not run.
K Z S ^$WINDOW("E","TITLE")="e",^$WINDOW("E","RESIZE")=0,^$WINDOW("E","BCOLOR")="red",^$WINDOW("E","MODAL")="APPLICATION",Z=1
W $EREF,"/",$D(^$WINDOW("E")),"/",^$WINDOW("E","TITLE"),"/",^$WINDOW("E","RESIZE"),"/",^$WINDOW("E","BCOLOR"),"/",$D(^$WINDOW("E","MODAL")),"/",$D(Z),!
;; A MODAL that is no modal kind is refused before the first apply, as for
;; a window that it makes; later it would be accepted and change nothing.
S ^$WINDOW("E2","TITLE")="e",^$WINDOW("E2","MODAL")="NOSUCH"
W $EREF,"/",$D(^$WINDOW("E2")),"/",$D(^$WINDOW("E2","MODAL")),!
S ^$WINDOW("E2","MODAL")="NOSUCH" W $D(^$WINDOW("E2","MODAL")),!
;; A refused value in the argument that made the window: it is deleted.
S ^$WINDOW("F","POS")="x,y",^$WINDOW("F","TITLE")="f"
W $EREF,"/",$D(^$WINDOW("F")),!
;; An M error in a later argument: the earlier ones are applied.
S ^$WINDOW("G","TITLE")="g",^$WINDOW("G","RESIZE")=1/0
W $D(^$WINDOW("G")),"/",^$WINDOW("G","RESIZE"),!
;; PARENT naming no window is found when the command applies: error 48
;; at its end, and the window is deleted.
S ^$WINDOW("C","TITLE")="c",^$WINDOW("C","PARENT")="NOSUCH"
W $EREF,"/",$D(^$WINDOW("C")),!
;; KILL of several arguments, SET and KILL on one line.
S ^$WINDOW("K","TITLE")="k",^$WINDOW("K","ACTIVE")=0,^$WINDOW("K","YA")=1
K ^$WINDOW("K","ACTIVE"),^$WINDOW("K","YA") W ^$WINDOW("K","ACTIVE"),$D(^$WINDOW("K","YA")),!
S ^$WINDOW("K","ACTIVE")=0,^$WINDOW("K","YB")=2 K ^$WINDOW("K","ACTIVE") W ^$WINDOW("K","ACTIVE"),^$WINDOW("K","YB"),!
;; More arguments than one repeat word holds, XECUTE, argument
;; indirection, MERGE: each one command.
S ^$WINDOW("H","TITLE")="h",X=1,X=2,X=3,X=4,X=5,X=6,X=7,X=8,X=9,X=10,X=11,X=12,X=13,X=14,X=15,X=16,X=17,^$WINDOW("H","RESIZE")=0
W ^$WINDOW("H","RESIZE"),!
X "S ^$WINDOW(""X1"",""TITLE"")=""x"",^$WINDOW(""X1"",""RESIZE"")=0" W ^$WINDOW("X1","RESIZE"),!
S X="^$WINDOW(""I"",""TITLE"")=""i"",^$WINDOW(""I"",""RESIZE"")=0" S @X W ^$WINDOW("I","RESIZE"),!
K L,M S L("TITLE")="m1",M("RESIZE")=0 M ^$WINDOW("M1")=L,^$WINDOW("M1")=M W ^$WINDOW("M1","TITLE"),"/",^$WINDOW("M1","RESIZE"),!
