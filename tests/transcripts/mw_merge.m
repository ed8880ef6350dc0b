;; volume: 2048
;; MERGE into the window variables from a local or a global makes each
;; element in one walk: the TYPE given among its nodes first, then the
;; other nodes in collation order, and the element is applied once, when
;; the command ends, so that attributes given only before the first apply
;; (RESIZE, ZBLDMODE) still count.
K L S L("TYPE")="APPLICATION",L("RESIZE")=0,L("ZBLDMODE")="",L("TITLE")="local",L("EVENT","CLOSE")="Q",L("YA")=1
M ^$WINDOW("L1")=L
W ^$WINDOW("L1","TYPE"),"/",^$WINDOW("L1","RESIZE"),"/",$D(^$WINDOW("L1","ZBLDMODE")),"/",^$WINDOW("L1","TITLE"),"/",^$WINDOW("L1","EVENT","CLOSE"),"/",^$WINDOW("L1","YA"),!
K ^G S ^G("TITLE")="global",^G("TIED")=0,^G("POS")="5,6",^G("UNITS")="PIXEL",^G("EVENT","CLICK")="W 1",^G("EVENT","CLICK","ENABLE")=0
M ^$WINDOW("G1")=^G
W ^$WINDOW("G1","TITLE"),"/",^$WINDOW("G1","POS"),"/",^$WINDOW("G1","EVENT","CLICK"),"/",^$WINDOW("G1","EVENT","CLICK","ENABLE"),!
;; Into an existing window: creation-time attributes change nothing then.
K L S L("RESIZE")=1,L("TITLE")="again"
M ^$WINDOW("L1")=L
W ^$WINDOW("L1","RESIZE"),"/",^$WINDOW("L1","TITLE"),!
;; A deeper target, a whole set of windows, and a single value.
K L S L("RESIZE")="W 2",L("MOVE")="W 3"
M ^$WINDOW("G1","EVENT")=L
S E="" F  S E=$O(^$WINDOW("G1","EVENT",E)) Q:E=""  W E,"=",^$WINDOW("G1","EVENT",E),";"
W !
K L S L("A1","TITLE")="a1",L("A2","TYPE")="APPLICATION",L("A2","TITLE")="a2"
M ^$WINDOW=L
W ^$WINDOW("A1","TITLE"),"/",^$WINDOW("A2","TITLE"),!
S V="single" M ^$WINDOW("A1","TITLE")=V W ^$WINDOW("A1","TITLE"),!
;; An absent source changes nothing and makes nothing.
K L M ^$WINDOW("NONE")=L W $D(^$WINDOW("NONE")),!
;; MERGE out of a window variable: every node that has a value, into a
;; local or a global; numeric subscripts become numbers.
K X M X=^$WINDOW("G1","EVENT") ZW X
S ^$WINDOW(12,"YZ")=5
K X M X=^$WINDOW W $D(X(12,"YZ")),"/",X("A2","TITLE"),"/",$O(X("")),!
K ^H M ^H("copy")=^$WINDOW("L1","EVENT") S R="^H" F  S R=$Q(@R) Q:R=""  W R,"=",@R,";"
W !
K X M X=^$WINDOW("NONE") W $D(X),!
K X M X=^$DISPLAY W X(300,"UNITS"),"/",$D(X(300,"TYPE")),!
;; Window to window; one node inside the other is refused.
K L S L("TYPE")="APPLICATION",L("TITLE")="copied",L("EVENT","CLOSE")="W 1"
M ^$WINDOW("S1")=L
M ^$WINDOW("S2","EVENT")=^$WINDOW("S1","EVENT")
W ^$WINDOW("S2","EVENT","CLOSE"),!
M ^$WINDOW("S1")=^$WINDOW("S1","EVENT")
M ^$WINDOW("S1","EVENT")=^$WINDOW("S1")
M ^$WINDOW("S1")=^$WINDOW("S1") W ^$WINDOW("S1","TITLE"),!
;; Errors part-way: the first error is raised at the end with its
;; reference, the other nodes are still applied, and a window the MERGE
;; made whose node was refused is deleted again.
K L S L("TITLE")="t",L("BCOLOR")="bad",L("YB")=2
M ^$WINDOW("E1")=L
W $D(^$WINDOW("E1")),"/",$EREF,!
K L S L("TITLE")="kept",L("NOSUCH")=1,L("ZPROTECT")=1,L("FSIZE")="x"
M ^$WINDOW("S1")=L
W $EREF,"/",^$WINDOW("S1","TITLE"),"/",^$WINDOW("S1","ZPROTECT"),!
K L S L("TYPE")="BUTTON",L("TITLE")="b"
M ^$WINDOW("E2")=L
W $D(^$WINDOW("E2")),"/",$EREF,!
K L S L("TITLE","X")=1
M ^$WINDOW("S1")=L
W $EREF,!
K L S L("TYPE")="APPLICATION"
M ^$WINDOW("E3","TYPE")=L
W $EREF,"/",$D(^$WINDOW("E3")),!
M ^$WINDOW("E4")=^$SYSTEM
