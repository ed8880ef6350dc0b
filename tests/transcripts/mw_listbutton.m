;; volume: 2048
;; The list button gadget on the headless back end: its attributes with
;; their defaults, the texts refused and what KILL does; CHOICE in the
;; window collation with each choice's ACTIVE; VALUE (a value that is no
;; choice is error 48 and leaves the selection); the user's picks from the
;; keyboard (arrows, Home, a typed letter) passing over inactive choices,
;; DESELECT before SELECT with CHANGED set; CANCHANGE 0 keeps the choice;
;; the size fitted to the choices; a gadget killed in its own callback.
ZL
MWLB ;list button callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("CHOICE"))," VALUE=",$G(^$WINDOW("W","G","L","VALUE"))," CHANGED=",$G(^$WINDOW("W","G","L","CHANGED")),! Q
GONE W ^$EVENT("TYPE")," ",$G(^$EVENT("CHOICE"))," kills the gadget" K ^$WINDOW("W","G","L") W " ",$D(^$WINDOW("W","G","L")),! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
KEY(G,K,M) N R S R=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWLB
S ^$WINDOW("W","TITLE")="Lists",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","L","TYPE")="LISTBUTTON",^$WINDOW("W","G","L","POS")="10,30",^$WINDOW("W","G","L","TITLE")="Fruit"
S A="" F  S A=$O(^$WINDOW("W","G","L",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","L",A)),"(",$D(^$WINDOW("W","G","L",A)),") "
W !
;; Choices come in the window collation; a new one shows its value.
F V=10,9,"A","b" S ^$WINDOW("W","G","L","CHOICE",V)="T"_V
S ^$WINDOW("W","G","L","CHOICE","c")=""
S A="" F  S A=$O(^$WINDOW("W","G","L","CHOICE",A)) Q:A=""  W A,"=",^$WINDOW("W","G","L","CHOICE",A)," "
W !,$D(^$WINDOW("W","G","L","CHOICE")),$D(^$WINDOW("W","G","L","CHOICE",9)),$D(^$WINDOW("W","G","L","CHOICE",8)),!
K ^$WINDOW("W","G","L","CHOICE","c") W $D(^$WINDOW("W","G","L","CHOICE","c")),$O(^$WINDOW("W","G","L","CHOICE","b")),!
;; Each choice has its ACTIVE, 1 until set.
W ^$WINDOW("W","G","L","CHOICE",9,"ACTIVE") S ^$WINDOW("W","G","L","CHOICE",9,"ACTIVE")=0 W ^$WINDOW("W","G","L","CHOICE",9,"ACTIVE"),!
;; VALUE names a choice; one that is none is error 48 and changes nothing.
S ^$WINDOW("W","G","L","VALUE")="A" W ^$WINDOW("W","G","L","VALUE"),!
S ^$WINDOW("W","G","L","VALUE")="nope"
W $EREF," ",^$WINDOW("W","G","L","VALUE"),!
;; An inactive choice named by VALUE is not selected.
S ^$WINDOW("W","G","L","VALUE")=9 W "[",^$WINDOW("W","G","L","VALUE"),"]",!
S ^$WINDOW("W","G","L","VALUE")="A" K ^$WINDOW("W","G","L","VALUE") W "[",^$WINDOW("W","G","L","VALUE"),"]",$D(^$WINDOW("W","G","L","VALUE")),!
S ^$WINDOW("W","G","L","VALUE")="A"
;; ZHEIGHT, ZTABSTOPS and TPOS: refused texts leave the value.
S ^$WINDOW("W","G","L","ZHEIGHT")="-2"
S ^$WINDOW("W","G","L","ZHEIGHT")="2,CHAR" W ^$WINDOW("W","G","L","ZHEIGHT") K ^$WINDOW("W","G","L","ZHEIGHT") W " ",^$WINDOW("W","G","L","ZHEIGHT"),!
S ^$WINDOW("W","G","L","ZTABSTOPS")="16,8"
S ^$WINDOW("W","G","L","ZTABSTOPS")="8,16,32" W ^$WINDOW("W","G","L","ZTABSTOPS") K ^$WINDOW("W","G","L","ZTABSTOPS") W " ",$D(^$WINDOW("W","G","L","ZTABSTOPS")),!
S ^$WINDOW("W","G","L","TPOS")="MIDDLE"
S ^$WINDOW("W","G","L","TPOS")="LEFT" W ^$WINDOW("W","G","L","TPOS") K ^$WINDOW("W","G","L","TPOS") W " ",^$WINDOW("W","G","L","TPOS"),!
;; Without SIZE the box fits its widest choice and its rows.
W ^$WINDOW("W","G","L","SIZE"),!
;; The user's picks: Down and Up go to the next and previous active
;; choice, Home to the first active one (9 is inactive), a letter to the
;; next choice it begins.
S ^$WINDOW("W","G","L","EVENT","SELECT")="D EV^MWLB",^$WINDOW("W","G","L","EVENT","DESELECT")="D EV^MWLB"
D RUN("D KEY^MWLB(""L"",40)")
D RUN("D KEY^MWLB(""L"",38)")
D RUN("D KEY^MWLB(""L"",38)")
D RUN("D KEY^MWLB(""L"",36)")
D RUN("D KEY^MWLB(""L"",84,258)")
;; CANCHANGE 0: the user cannot move off the selected choice; M can.
S ^$WINDOW("W","G","L","CANCHANGE")=0,^$WINDOW("W","G","L","CHANGED")=0
D RUN("D KEY^MWLB(""L"",40)")
W ^$WINDOW("W","G","L","VALUE")," ",^$WINDOW("W","G","L","CHANGED"),!
S ^$WINDOW("W","G","L","VALUE")="b" W ^$WINDOW("W","G","L","VALUE"),!
K ^$WINDOW("W","G","L","CANCHANGE") W ^$WINDOW("W","G","L","CANCHANGE"),!
;; KILL of CHOICE takes every choice and the selection.
K ^$WINDOW("W","G","L","CHOICE") W $D(^$WINDOW("W","G","L","CHOICE")),"[",^$WINDOW("W","G","L","VALUE"),"]",!
;; A callback that kills its own gadget.
F V="x","y" S ^$WINDOW("W","G","L","CHOICE",V)=V
S ^$WINDOW("W","G","L","EVENT","SELECT")="D GONE^MWLB" K ^$WINDOW("W","G","L","EVENT","DESELECT")
D RUN("D KEY^MWLB(""L"",40)")
W $D(^$WINDOW("W","G","L")),!
