;; The window variables from M: windows are created by their first SET,
;; read, walked with $ORDER and $QUERY, and killed; refused subscripts and
;; values raise MWAPI errors whose reference $EREF keeps, with double quotes
;; doubled so that it is a valid reference.
W $D(^$WINDOW),"/",$O(^$WINDOW("")),"/",$D(^$WINDOW("W1")),!
S ^$WINDOW("W1","TITLE")="Main"
W $D(^$WINDOW),"/",$D(^$WINDOW("W1")),"/",^$WINDOW("W1","TITLE"),"/",^$WINDOW("W1","TYPE"),!
S ^$WINDOW("B","TYPE")="APPLICATION",^$WINDOW(12,"VISIBLE")=0,^$WINDOW("1A","TITLE")="x"
S W="" F  S W=$O(^$WINDOW(W)) Q:W=""  W W,";"
W !
S W="" F  S W=$O(^$WINDOW(W),-1) Q:W=""  W W,";"
W !
;; Attributes of a new window: defaults, inherited ones, present ones.
S A="" F  S A=$O(^$WINDOW("B",A)) Q:A=""  W A,"=",^$WINDOW("B",A),"(",$D(^$WINDOW("B",A)),") "
W !
W $D(^$WINDOW("B","TITLE")),"/",^$WINDOW("B","TITLE"),"/",$O(^$WINDOW("B","ZZZ"),-1),"/",$O(^$WINDOW("B","ACTIVE"),-1),"/",$D(^$WINDOW("B","NEXTFOCUS")),!
;; Set, kill back to the default, kill to absent and inherit again.
S ^$WINDOW("B","ACTIVE")=0,^$WINDOW("B","BCOLOR")="1,2,3",^$WINDOW("B","FSIZE")=9.6
W ^$WINDOW("B","ACTIVE"),"/",^$WINDOW("B","BCOLOR"),"/",^$WINDOW("B","FSIZE"),!
K ^$WINDOW("B","ACTIVE"),^$WINDOW("B","BCOLOR"),^$WINDOW("B","FSIZE")
W ^$WINDOW("B","ACTIVE"),"/",^$WINDOW("B","BCOLOR"),"/",^$WINDOW("B","FSIZE"),!
;; Creation-time attributes change nothing once the window exists.
S ^$WINDOW("B","RESIZE")=0,^$WINDOW("B","TYPE")="ZMDI",^$WINDOW("B","ID")="x"
W ^$WINDOW("B","RESIZE"),"/",^$WINDOW("B","TYPE"),!
;; User attributes stand where YATTRS would, in name order.
S ^$WINDOW("B","YB")="b",^$WINDOW("B","YA")="a",^$WINDOW("B","Y""Q")="q"
W $O(^$WINDOW("B","VISIBLE")),"/",$O(^$WINDOW("B","YA")),"/",$O(^$WINDOW("B","YB")),"/",$O(^$WINDOW("B","ZMAX"),-1),"/",$O(^$WINDOW("B","YA"),-1),!
W $Q(^$WINDOW("B","YA")),"/",$Q(^$WINDOW("B","YA"),-1),!
K ^$WINDOW("B","YA") W $D(^$WINDOW("B","YA")),"/",$O(^$WINDOW("B","VISIBLE")),!
;; $QUERY walks every node with a value, both ways.
S X=$Q(^$WINDOW("1A","VISIBLE")) W X,"/",$Q(^$WINDOW("1A")),"/",$Q(^$WINDOW(12,"ZVALUE")),!
S X=$Q(^$WINDOW("B","ACTIVE"),-1) W X,!
;; Errors: no keyword, a refused value, a bad name, a type the display
;; cannot hold, a level below an attribute.
S ^$WINDOW("W1","NOSUCH")=1
W $EREF,!
S ^$WINDOW("W1","Y""Q")=1,^$WINDOW("W1","BCOLOR")="red"
W $EREF,"/",^$WINDOW("W1","BCOLOR"),"/",$D(^$WINDOW("W1","Y""Q")),!
S ^$WINDOW("A B","TITLE")=1
W $EREF,"/",$D(^$WINDOW("A B")),!
S ^$WINDOW("BTN","TYPE")="BUTTON"
W $EREF,"/",$D(^$WINDOW("BTN")),!
S ^$WINDOW("NEW","BCOLOR")="bad"
W $D(^$WINDOW("NEW")),!
S ^$WINDOW("W1","TITLE","X")=1
W $EREF,!
S X=^$WINDOW("W1","TITLE","X")
S X=^$WINDOW("NONE","TITLE")
;; KILL of an element, then of them all (ZPROTECT keeps a window).
K ^$WINDOW("1A") W $D(^$WINDOW("1A")),!
S ^$WINDOW("B","ZPROTECT")=1
K ^$WINDOW
S W="" F  S W=$O(^$WINDOW(W)) Q:W=""  W W,";"
W !
;; MERGE of a local array makes a window with its type first, then the
;; other attributes and event specifications; truth values as M reads them.
K L S L("TITLE")="merged",L("TYPE")="APPLICATION",L("YX")=1,L("EVENT","CLOSE")="Q",L("ZMAX")="0x1",L("MIN")="-.5A"
M ^$WINDOW("MW")=L
W ^$WINDOW("MW","TITLE"),"/",^$WINDOW("MW","YX"),"/",^$WINDOW("MW","EVENT","CLOSE"),"/",^$WINDOW("MW","ZMAX"),"/",^$WINDOW("MW","MIN"),!
M X=^$WINDOW("MW") W X("TITLE"),"/",X("EVENT","CLOSE"),"/",$D(X("EVENT","CLOSE","ENABLE")),!
