;; volume: 2048
;; The long list gadget on the headless back end: its attributes with
;; their defaults, the texts refused and what KILL does (SELECTMAX only
;; when made, SCROLLRANGE, SCROLLPOS held in the range, TOPSHOW between
;; choices, the selected values under VALUE within SELECTMAX); the scroll
;; buttons (none works without its GO specification) and the keys at the
;; edges of the shown rows firing the GO events, whose callbacks load the
;; next rows, replacing CHOICE; the user's selection with SELECT and
;; DESELECT; a gadget killed in its own GO callback.
ZL
MWLL ;long list callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("CHOICE"))," VALUE=",^$WINDOW("W","G","L","VALUE")," CHANGED=",^$WINDOW("W","G","L","CHANGED"),! Q
GO N T S T=^$EVENT("TYPE") W T," KEY=",$S($D(^$EVENT("KEY")):"("_^$EVENT("KEY")_")",1:"none")
 S FIRST=$S(T="GOTOP":1,T="GOBOTTOM":991,T="GODOWN":FIRST+1,T="GOUP":FIRST-1,T="GODOWNBIG":FIRST+10,1:FIRST-10)
 S:FIRST<1 FIRST=1 S:FIRST>991 FIRST=991 D LOAD W " rows ",$O(^$WINDOW("W","G","L","CHOICE","")),"-",$O(^$WINDOW("W","G","L","CHOICE",""),-1)," top=",^$WINDOW("W","G","L","TOPSHOW")," pos=",^$WINDOW("W","G","L","SCROLLPOS"),! Q
LOAD N I K ^$WINDOW("W","G","L","CHOICE") F I=FIRST:1:FIRST+9 S ^$WINDOW("W","G","L","CHOICE",I)="Row "_I
 S ^$WINDOW("W","G","L","TOPSHOW")=FIRST,^$WINDOW("W","G","L","SCROLLPOS")=FIRST Q
GONE W ^$EVENT("TYPE")," kills the gadget" K ^$WINDOW("W","G","L") W " ",$D(^$WINDOW("W","G","L")),! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
KEY(G,K,M) N R S R=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
CLICK(G,PX,PY) N H,R S H=$$HWND(G),R=$&MWAPI.SendWindowMessage(H,513,1,PY*65536+PX),R=$&MWAPI.SendWindowMessage(H,514,0,PY*65536+PX) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWLL
S ^$WINDOW("W","TITLE")="Long",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","L","TYPE")="LONGLIST",^$WINDOW("W","G","L","POS")="10,30",^$WINDOW("W","G","L","SIZE")="200,146"
S A="" F  S A=$O(^$WINDOW("W","G","L",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","L",A)),"(",$D(^$WINDOW("W","G","L",A)),") "
W !
;; The height is a whole number of rows (16 pixels each) within the frame.
S ^$WINDOW("W","G","L","SIZE")="200,100" W ^$WINDOW("W","G","L","SIZE") S ^$WINDOW("W","G","L","SIZE")="200,146" W " ",^$WINDOW("W","G","L","SIZE"),!
;; SELECTMAX counts only when the gadget is made.
S ^$WINDOW("W","G","L","SELECTMAX")=3 W ^$WINDOW("W","G","L","SELECTMAX"),!
;; SCROLLRANGE: the maximum must exceed the minimum; an empty minimum is 1.
S ^$WINDOW("W","G","L","SCROLLRANGE")="100,5"
S ^$WINDOW("W","G","L","SCROLLRANGE")=",50" W ^$WINDOW("W","G","L","SCROLLRANGE") K ^$WINDOW("W","G","L","SCROLLRANGE") W " ",^$WINDOW("W","G","L","SCROLLRANGE"),!
;; SCROLLPOS is held within the range; killed, the thumb goes.
S ^$WINDOW("W","G","L","SCROLLPOS")="x"
S ^$WINDOW("W","G","L","SCROLLPOS")=150 W ^$WINDOW("W","G","L","SCROLLPOS") S ^$WINDOW("W","G","L","SCROLLPOS")=-3 W " ",^$WINDOW("W","G","L","SCROLLPOS")
K ^$WINDOW("W","G","L","SCROLLPOS") W " ",$D(^$WINDOW("W","G","L","SCROLLPOS")),!
;; TOPSHOW: a value between two choices shows the later one at the top.
F I=1:1:20 S ^$WINDOW("W","G","L","CHOICE",I*2)="Row "_(I*2)
S ^$WINDOW("W","G","L","TOPSHOW")=7 W ^$WINDOW("W","G","L","TOPSHOW") S ^$WINDOW("W","G","L","TOPSHOW")=99 W " ",^$WINDOW("W","G","L","TOPSHOW")
K ^$WINDOW("W","G","L","TOPSHOW") W " ",^$WINDOW("W","G","L","TOPSHOW"),!
;; VALUE: the selected values, within SELECTMAX 1; an inactive choice and
;; a value that is no choice are refused.
S ^$WINDOW("W","G","L","VALUE",4)="" W ^$WINDOW("W","G","L","VALUE"),$D(^$WINDOW("W","G","L","VALUE")),$D(^$WINDOW("W","G","L","VALUE",4)),$D(^$WINDOW("W","G","L","VALUE",6)),!
S ^$WINDOW("W","G","L","VALUE",6)=""
W $EREF,!
S ^$WINDOW("W","G","L","VALUE",5)=""
W $EREF,!
S ^$WINDOW("W","G","L","CHOICE",8,"ACTIVE")=0 K ^$WINDOW("W","G","L","VALUE",4) S ^$WINDOW("W","G","L","VALUE",8)=""
W $EREF,!
K ^$WINDOW("W","G","L","VALUE") W ^$WINDOW("W","G","L","VALUE"),$D(^$WINDOW("W","G","L","VALUE")),!
;; Without a GO specification no button works.
D RUN("D CLICK^MWLL(""L"",189,90)")
;; The buttons and the keys load rows through the callbacks.
F E="GOTOP","GOBOTTOM","GOUP","GODOWN","GOUPBIG","GODOWNBIG" S ^$WINDOW("W","G","L","EVENT",E)="D GO^MWLL"
S ^$WINDOW("W","G","L","EVENT","SELECT")="D EV^MWLL",^$WINDOW("W","G","L","EVENT","DESELECT")="D EV^MWLL"
S FIRST=1 D LOAD^MWLL W ^$WINDOW("W","G","L","TOPSHOW")," ",^$WINDOW("W","G","L","SCROLLPOS"),!
;; GODOWN, GOTOP, GOBOTTOM, GOUPBIG, GODOWNBIG and GOUP by their buttons.
F Y=90,10,140,25,120,50 D RUN("D CLICK^MWLL(""L"",189,"_Y_")")
;; Keys: Home and End always; Down first selects the top row, then moves
;; down the shown rows, and at the last one fires GODOWN; after the rows
;; are loaded anew Up puts the caret on the top row, where Page Up fires
;; GOUPBIG and Up GOUP.
D RUN("D KEY^MWLL(""L"",36)")
D RUN("D KEY^MWLL(""L"",35)")
D RUN("D KEY^MWLL(""L"",36)")
F I=1:1:9 D RUN("D KEY^MWLL(""L"",40)")
W ^$WINDOW("W","G","L","VALUE")," ",$O(^$WINDOW("W","G","L","VALUE","")),!
D RUN("D KEY^MWLL(""L"",40)")
D RUN("D KEY^MWLL(""L"",38)")
D RUN("D KEY^MWLL(""L"",33)")
D RUN("D KEY^MWLL(""L"",38)")
D RUN("D KEY^MWLL(""L"",38)")
;; The callback kills its own gadget.
S ^$WINDOW("W","G","L","EVENT","GODOWN")="D GONE^MWLL"
D RUN("D CLICK^MWLL(""L"",189,90)")
W $D(^$WINDOW("W","G","L")),!
