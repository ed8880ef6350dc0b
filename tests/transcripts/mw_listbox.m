;; volume: 2048
;; The list box gadget (LIST) on the headless back end: its attributes
;; with their defaults, CHOICE in collation order with texts, ACTIVE, AID
;; and user attributes below each choice, VALUE with its subscripts and
;; SELECTMAX, TOPSHOW, ZTABSTOPS and the errors of refused SETs; the
;; user's clicks (the focus first, DESELECT before SELECT, CHANGED, an
;; inactive row taking no click, SELECTMAX and CANCHANGE refusing a
;; pick), a double click, a typed first letter, and a callback that kills
;; the gadget or changes its choices.
ZL
MWLB ;list box callbacks and input
EV W ^$EVENT("TYPE")," ",$P($G(^$EVENT("ELEMENT")),",",2)," ",$G(^$EVENT("CHOICE"))," " W:$D(^$WINDOW("W","G",$P($G(^$EVENT("ELEMENT")),",",2),"CHANGED")) "CHANGED=",^$WINDOW("W","G",$P(^$EVENT("ELEMENT"),",",2),"CHANGED") W ! Q
SEL(G) N V S V="" F  S V=$O(^$WINDOW("W","G",G,"VALUE",V)) Q:V=""  W V,";"
 W " (",^$WINDOW("W","G",G,"VALUE"),")",! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
ROW(G,R,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,513),$G(K,1),(R*16+5)*65536+5),X=$&MWAPI.SendWindowMessage($$HWND(G),514,0,(R*16+5)*65536+5) Q
CHR(G,C) S X=$&MWAPI.SendWindowMessage($$HWND(G),258,$A(C),0) Q
KILLME W "kill in callback",! K ^$WINDOW("W","G","L") Q
REFILL W "refill in callback ",^$EVENT("CHOICE"),! K ^$WINDOW("W","G","L","CHOICE") S ^$WINDOW("W","G","L","CHOICE","new")="New" Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWLB
S ^$WINDOW("W","TITLE")="Lists",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","L","TYPE")="LIST",^$WINDOW("W","G","L","POS")="10,10",^$WINDOW("W","G","L","SIZE")="120,96"
S A="" F  S A=$O(^$WINDOW("W","G","L",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","L",A)),"(",$D(^$WINDOW("W","G","L",A)),") "
W !
;; Choices stand in collation order, numbers first; a new choice shows its value.
F V="b","10","a","9","-1.5","B" S ^$WINDOW("W","G","L","CHOICE",V)=$S(V="a":"Apple",V="b":"",1:V)
S ^$WINDOW("W","G","L","CHOICE","B")="Banana"
S V="" F  S V=$O(^$WINDOW("W","G","L","CHOICE",V)) Q:V=""  W V,"=",^$WINDOW("W","G","L","CHOICE",V),"(",$D(^$WINDOW("W","G","L","CHOICE",V)),") "
W !,$D(^$WINDOW("W","G","L","CHOICE"))," ",$O(^$WINDOW("W","G","L","CHOICE",""),-1),!
;; Below a choice: ACTIVE, AID, user attributes.
S ^$WINDOW("W","G","L","CHOICE","b")="bee",^$WINDOW("W","G","L","CHOICE","b","AID")="help.b",^$WINDOW("W","G","L","CHOICE","b","YNOTE")="x"
W ^$WINDOW("W","G","L","CHOICE","b","ACTIVE"),^$WINDOW("W","G","L","CHOICE","b","AID"),^$WINDOW("W","G","L","CHOICE","b","YNOTE")," ",$D(^$WINDOW("W","G","L","CHOICE","b"))," ",$D(^$WINDOW("W","G","L","CHOICE","a","AID")),!
K ^$WINDOW("W","G","L","CHOICE","b","AID") W $D(^$WINDOW("W","G","L","CHOICE","b","AID")),!
;; VALUE: one choice at a time (SELECTMAX 1); not a choice, a non-empty
;; value, a second choice and an inactive choice are refused.
W $D(^$WINDOW("W","G","L","VALUE"))," ",^$WINDOW("W","G","L","VALUE"),!
S ^$WINDOW("W","G","L","VALUE")="a",^$WINDOW("W","G","L","CHOICE")="x" W $D(^$WINDOW("W","G","L","VALUE")),$D(^$WINDOW("W","G","L","CHOICE","x")),!
S ^$WINDOW("W","G","L","VALUE","a")="" D SEL^MWLB("L") W $D(^$WINDOW("W","G","L","VALUE")),!
S ^$WINDOW("W","G","L","VALUE","zz")=""
W $EREF,!
S ^$WINDOW("W","G","L","VALUE","b")="x"
W $EREF,!
S ^$WINDOW("W","G","L","VALUE","b")=""
W $EREF,!
S ^$WINDOW("W","G","L","VALUE","a")="" D SEL^MWLB("L")
K ^$WINDOW("W","G","L","VALUE","a") D SEL^MWLB("L")
S ^$WINDOW("W","G","L","CHOICE","9","ACTIVE")=0,^$WINDOW("W","G","L","VALUE","9")=""
W $EREF,!
;; SELECTMAX counts only while the gadget is made.
S ^$WINDOW("W","G","L","SELECTMAX")=3 W ^$WINDOW("W","G","L","SELECTMAX"),!
S ^$WINDOW("W","G","M","TYPE")="LIST",^$WINDOW("W","G","M","POS")="150,10",^$WINDOW("W","G","M","SIZE")="120,96",^$WINDOW("W","G","M","SELECTMAX")=2
F V=1:1:6 S ^$WINDOW("W","G","M","CHOICE",V)="Item "_V
S ^$WINDOW("W","G","M","VALUE",2)="",^$WINDOW("W","G","M","VALUE",4)=""
S ^$WINDOW("W","G","M","VALUE",5)=""
W $EREF,! D SEL^MWLB("M")
S ^$WINDOW("W","G","M","SELECTMAX")=0 W ^$WINDOW("W","G","M","SELECTMAX"),!
K ^$WINDOW("W","G","M","VALUE") D SEL^MWLB("M")
;; SELECTMAX past 16 bits is refused.
S ^$WINDOW("W","G","N","TYPE")="LIST",^$WINDOW("W","G","N","SELECTMAX")=65536
W $EREF,! K ^$WINDOW("W","G","N")
S ^$WINDOW("W","G","N","TYPE")="LIST",^$WINDOW("W","G","N","POS")="10,200",^$WINDOW("W","G","N","SELECTMAX")=0
F V=1:1:5 S ^$WINDOW("W","G","N","CHOICE",V)=V,^$WINDOW("W","G","N","VALUE",V)=""
D SEL^MWLB("N") K ^$WINDOW("W","G","N")
;; TOPSHOW: a choice, a value between two choices (the later one), past
;; the last (the last); read back, the choice the list shows first, as
;; far as it scrolls (three rows of six shown: at most the fourth); an
;; empty list has none.
S ^$WINDOW("W","G","T","TYPE")="LIST",^$WINDOW("W","G","T","POS")="300,10",^$WINDOW("W","G","T","SIZE")="80,48"
F V=1:1:6 S ^$WINDOW("W","G","T","CHOICE",V*10)=V
F V=20,25,99,"" S ^$WINDOW("W","G","T","TOPSHOW")=V W ^$WINDOW("W","G","T","TOPSHOW")," "
W !
K ^$WINDOW("W","G","T","TOPSHOW") W "[",^$WINDOW("W","G","T","TOPSHOW"),"]",!
K ^$WINDOW("W","G","T","CHOICE") S ^$WINDOW("W","G","T","TOPSHOW")=20 W "[",^$WINDOW("W","G","T","TOPSHOW"),"]",!
K ^$WINDOW("W","G","T")
;; ZTABSTOPS: increasing numbers 0..32767.
S ^$WINDOW("W","G","L","ZTABSTOPS")="16,32" W ^$WINDOW("W","G","L","ZTABSTOPS"),!
S ^$WINDOW("W","G","L","ZTABSTOPS")="32,16"
S ^$WINDOW("W","G","L","ZTABSTOPS")=""
S ^$WINDOW("W","G","L","ZTABSTOPS")="-8"
S ^$WINDOW("W","G","L","ZTABSTOPS")="40000"
W ^$WINDOW("W","G","L","ZTABSTOPS"),! K ^$WINDOW("W","G","L","ZTABSTOPS") W $D(^$WINDOW("W","G","L","ZTABSTOPS")),!
;; KILL of a choice drops it (and its selection); KILL of CHOICE drops all.
S ^$WINDOW("W","G","L","VALUE","B")="" K ^$WINDOW("W","G","L","CHOICE","B") W $D(^$WINDOW("W","G","L","CHOICE","B"))," " D SEL^MWLB("L")
S ^$WINDOW("W","G","L","CHOICE","B")="Banana again" W ^$WINDOW("W","G","L","CHOICE","B"),!
;; The user: clicks on rows (row 0 "-1.5", 1 "9" inactive, 2 "10", 3 "B",
;; 4 "a", 5 "b"): DESELECT before SELECT, CHANGED in the callback; a click
;; on the inactive row does nothing.
S ^$WINDOW("W","G","L","EVENT","SELECT")="D EV^MWLB",^$WINDOW("W","G","L","EVENT","DESELECT")="D EV^MWLB",^$WINDOW("W","G","L","EVENT","DBLCLICK")="D EV^MWLB"
D RUN^MWLB("D ROW^MWLB(""L"",2)") D SEL^MWLB("L")
D RUN^MWLB("D ROW^MWLB(""L"",4)") D SEL^MWLB("L")
D RUN^MWLB("D ROW^MWLB(""L"",1)") D SEL^MWLB("L")
;; A double click on the selected row fires DBLCLICK; a letter picks the
;; next active choice it begins.
D RUN^MWLB("D ROW^MWLB(""L"",4,1,515)")
;; DBLCLICK tells the point of the gadget the double click came at
;; (row 4's, 5 pixels in), wherever the pointer was seen last.
S ^$WINDOW("W","G","L","EVENT","DBLCLICK")="W ""DBLCLICK at "",^$EVENT(""PPOS""),!"
D RUN^MWLB("D ROW^MWLB(""L"",4,1,515)")
S ^$WINDOW("W","G","L","EVENT","DBLCLICK")="D EV^MWLB"
D RUN^MWLB("D CHR^MWLB(""L"",""b"")") D SEL^MWLB("L")
D RUN^MWLB("D CHR^MWLB(""L"",""9"")") D SEL^MWLB("L")
;; SELECTMAX 2 in the multiple list: a third click stays unselected.
S ^$WINDOW("W","G","M","EVENT","SELECT")="D EV^MWLB",^$WINDOW("W","G","M","EVENT","DESELECT")="D EV^MWLB"
F R=0,1,2,0 D RUN^MWLB("D ROW^MWLB(""M"","_R_")") D SEL^MWLB("M")
;; CANCHANGE 0: a click changes nothing and fires nothing.
S ^$WINDOW("W","G","L","CANCHANGE")=0 D RUN^MWLB("D ROW^MWLB(""L"",0)") D SEL^MWLB("L") S ^$WINDOW("W","G","L","CANCHANGE")=1
;; The focus comes first: the other list's UNFOCUS, then this one's FOCUS, then the pick.
D RUN^MWLB("D ROW^MWLB(""M"",5)")
S ^$WINDOW("W","G","M","EVENT","UNFOCUS")="D EV^MWLB",^$WINDOW("W","G","L","EVENT","FOCUS")="D EV^MWLB"
D RUN^MWLB("D ROW^MWLB(""L"",0)")
K ^$WINDOW("W","G","M","EVENT","UNFOCUS"),^$WINDOW("W","G","L","EVENT","FOCUS")
;; A SELECT callback that changes the choices, and one that kills the gadget.
S ^$WINDOW("W","G","L","EVENT","SELECT")="D REFILL^MWLB"
D RUN^MWLB("D ROW^MWLB(""L"",2)")
S V="" F  S V=$O(^$WINDOW("W","G","L","CHOICE",V)) Q:V=""  W V,"=",^$WINDOW("W","G","L","CHOICE",V)," "
W ! D SEL^MWLB("L")
S ^$WINDOW("W","G","L","EVENT","SELECT")="D KILLME^MWLB",^$WINDOW("W","G","L","CHOICE","x")="X"
D RUN^MWLB("D ROW^MWLB(""L"",1)")
W $D(^$WINDOW("W","G","L")),!
;; A list holds at most 65535 choices: one more is refused.
S ^$WINDOW("W","G","F","TYPE")="LIST",^$WINDOW("W","G","F","POS")="10,200"
F V=1:1:65535 S ^$WINDOW("W","G","F","CHOICE",V)=""
S ^$WINDOW("W","G","F","CHOICE",65536)=""
W $EREF," ",$O(^$WINDOW("W","G","F","CHOICE",""),-1),!
S ^$WINDOW("W","G","F","CHOICE",100)="hundred",^$WINDOW("W","G","F","TOPSHOW")=65535 W ^$WINDOW("W","G","F","CHOICE",100)," ",^$WINDOW("W","G","F","TOPSHOW"),!
;; In character units SIZE is the room of the rows, without the frame and
;; the scroll bar: set and read back the same for LIST, LISTENTRY and
;; ZLISTCOMBO, and a fitted LIST reads the widest choice by its rows; the
;; windows are larger by the frame.
S ^$WINDOW("C","TITLE")="Chars",^$WINDOW("C","UNITS")="CHAR"
F G="LIST","LISTENTRY","ZLISTCOMBO" S ^$WINDOW("C","G",G,"TYPE")=G,^$WINDOW("C","G",G,"POS")="1,1",^$WINDOW("C","G",G,"SIZE")="10,3"
S ^$WINDOW("C","G","FIT","TYPE")="LIST",^$WINDOW("C","G","FIT","POS")="20,1"
F C="MMMMMMMMMM","MMM" S ^$WINDOW("C","G","FIT","CHOICE",C)=C
K ^$WINDOW("C","G","FIT","SIZE")
F G="LIST","LISTENTRY","ZLISTCOMBO","FIT" W G,"=",^$WINDOW("C","G",G,"SIZE")," "
W !
F G="LIST","LISTENTRY","ZLISTCOMBO","FIT" S ^$WINDOW("C","G",G,"UNITS")="PIXEL" W G,"=",^$WINDOW("C","G",G,"SIZE")," "
W !
K ^$WINDOW("C")
