;; volume: 2048
;; The push button gadget on the headless back end: its attributes with
;; their defaults, the values refused and what KILL does; ZVALUE by ZSTYLE;
;; a RESOURCE that names no image; the size in character units; clicks
;; (PUSH fires SELECT each time, RADIO once, CHECK SELECT and ZDESELECT),
;; a double click as two presses, the focus before the click (and a click
;; dropped when the leave callback keeps the focus), Enter on the default
;; button and on a focused push button, Esc on the cancel button, a
;; mnemonic and Tab.
ZL
MWBT ;push button callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("ELEMENT"))," ",$G(^$EVENT("CLASS"))," " W:$G(^$EVENT("NEXTFOCUS"))'="" "NEXTFOCUS=",^$EVENT("NEXTFOCUS")," " W:$D(^$WINDOW("W","G",$P($G(^$EVENT("ELEMENT")),",",2),"ZVALUE")) "ZVALUE=",^$WINDOW("W","G",$P(^$EVENT("ELEMENT"),",",2),"ZVALUE") W ! Q
KEEP W "keep ",$G(^$EVENT("ELEMENT")),! K ^$EVENT("OK") Q
HWND(G) Q $&MWAPI.GetHWND($S(G="":^$WINDOW("W","ID"),1:^$WINDOW("W","G",G,"ID")))
CLICK(G,N) N H,I S H=$$HWND(G) F I=1:1:$G(N,1) S X=$&MWAPI.SendWindowMessage(H,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(H,514,0,5*65536+5)
 Q
DBL(G) N H S H=$$HWND(G),X=$&MWAPI.SendWindowMessage(H,513,1,327685),X=$&MWAPI.SendWindowMessage(H,514,0,327685),X=$&MWAPI.SendWindowMessage(H,515,1,327685),X=$&MWAPI.SendWindowMessage(H,514,0,327685) Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWBT
S ^$WINDOW("W","TITLE")="Buttons",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","OK","TYPE")="BUTTON",^$WINDOW("W","G","OK","POS")="10,10",^$WINDOW("W","G","OK","TITLE")="&OK"
S A="" F  S A=$O(^$WINDOW("W","G","OK",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","OK",A)),"(",$D(^$WINDOW("W","G","OK",A)),") "
W !
;; Attributes a push button does not have.
S ^$WINDOW("W","G","OK","BCOLOR")="1,2,3"
W $EREF,!
S ^$WINDOW("W","G","OK","TPOS")="LEFT"
W $EREF,!
;; ZSTYLE, ZIMAGE, RESOURCE: refused texts leave the value.
S ^$WINDOW("W","G","OK","ZSTYLE")="TOGGLE"
S ^$WINDOW("W","G","OK","ZSTYLE")="push"
W ^$WINDOW("W","G","OK","ZSTYLE"),!
S ^$WINDOW("W","G","OK","ZIMAGE")="FULL,LEFT"
S ^$WINDOW("W","G","OK","ZIMAGE")="FACE,,0"
S ^$WINDOW("W","G","OK","ZIMAGE")="FACE,,256"
S ^$WINDOW("W","G","OK","ZIMAGE")="FACE,,1,2"
W ^$WINDOW("W","G","OK","ZIMAGE"),!
F V="FACE,,3","FULL,STRETCH,2","FACE,MIDDLE,255","FULL" S ^$WINDOW("W","G","OK","ZIMAGE")=V W ^$WINDOW("W","G","OK","ZIMAGE")," "
W !
K ^$WINDOW("W","G","OK","ZIMAGE") W ^$WINDOW("W","G","OK","ZIMAGE"),!
S ^$WINDOW("W","G","OK","RESOURCE")="F,/nonexistent/picture.bmp"
W $EREF,"/",$D(^$WINDOW("W","G","OK","RESOURCE")),!
K ^$WINDOW("W","G","OK","RESOURCE") W $D(^$WINDOW("W","G","OK","RESOURCE")),!
;; ZVALUE: a PUSH button keeps none; CHECK keeps it; back to PUSH clears it.
S ^$WINDOW("W","G","OK","ZVALUE")=1 W ^$WINDOW("W","G","OK","ZVALUE")
S ^$WINDOW("W","G","OK","ZSTYLE")="CHECK",^$WINDOW("W","G","OK","ZVALUE")=1 W ^$WINDOW("W","G","OK","ZVALUE")
S ^$WINDOW("W","G","OK","ZSTYLE")="PUSH" W ^$WINDOW("W","G","OK","ZVALUE"),!
S ^$WINDOW("W","G","OK","ZSTYLE")="RADIO",^$WINDOW("W","G","OK","ZVALUE")=1 K ^$WINDOW("W","G","OK","ZSTYLE") W ^$WINDOW("W","G","OK","ZSTYLE"),^$WINDOW("W","G","OK","ZVALUE"),!
K ^$WINDOW("W","G","OK","ID"),^$WINDOW("W","G","OK","TYPE") W $L(^$WINDOW("W","G","OK","ID")),^$WINDOW("W","G","OK","TYPE"),!
;; SITE counts only when the button is made.
S ^$WINDOW("W","G","OK","SITE")="TB" W $D(^$WINDOW("W","G","OK","SITE")),!
;; In character units the size is the caption's room: the window is two
;; characters wider and 6/8 of a character taller.
S ^$WINDOW("W","G","C","TYPE")="BUTTON",^$WINDOW("W","G","C","POS")="1,1,CHAR",^$WINDOW("W","G","C","UNITS")="CHAR",^$WINDOW("W","G","C","SIZE")="10,2"
W ^$WINDOW("W","G","C","SIZE") S ^$WINDOW("W","G","C","UNITS")="PIXEL" W " ",^$WINDOW("W","G","C","SIZE"),!
;; Without SIZE a button fits its caption.
W ^$WINDOW("W","G","OK","SIZE"),!
K ^$WINDOW("W","G","C")
;; Clicks: PUSH fires SELECT every time, RADIO on the first click only,
;; CHECK alternates SELECT and ZDESELECT; ZVALUE is new in the callback.
S ^$WINDOW("W","G","OK","EVENT","SELECT")="D EV^MWBT"
F S="RD","CK" S ^$WINDOW("W","G",S,"TYPE")="BUTTON",^$WINDOW("W","G",S,"POS")=$S(S="RD":"100,10",1:"200,10"),^$WINDOW("W","G",S,"TITLE")=S,^$WINDOW("W","G",S,"EVENT","SELECT")="D EV^MWBT",^$WINDOW("W","G",S,"EVENT","ZDESELECT")="D EV^MWBT"
S ^$WINDOW("W","G","RD","ZSTYLE")="RADIO",^$WINDOW("W","G","CK","ZSTYLE")="CHECK"
D RUN^MWBT("D CLICK^MWBT(""OK"",2),CLICK^MWBT(""RD"",2),CLICK^MWBT(""CK"",3)")
;; Without a SELECT event a click still changes ZVALUE.
K ^$WINDOW("W","G","CK","EVENT") D RUN^MWBT("D CLICK^MWBT(""CK"")") W ^$WINDOW("W","G","CK","ZVALUE"),!
;; A double click is two presses.
S ^$WINDOW("W","G","CK","EVENT","SELECT")="D EV^MWBT",^$WINDOW("W","G","CK","EVENT","ZDESELECT")="D EV^MWBT"
D RUN^MWBT("D DBL^MWBT(""CK"")")
;; An inactive button takes no click.
S ^$WINDOW("W","G","OK","ACTIVE")=0 D RUN^MWBT("D CLICK^MWBT(""OK"")") S ^$WINDOW("W","G","OK","ACTIVE")=1
;; The focus comes before the click: the leave callback of the button
;; that had it runs first; when it keeps the focus the click is dropped.
S ^$WINDOW("W","G","RD","EVENT","UNFOCUS")="D EV^MWBT",^$WINDOW("W","G","OK","EVENT","FOCUS")="D EV^MWBT"
D RUN^MWBT("D CLICK^MWBT(""RD"")")
D RUN^MWBT("D CLICK^MWBT(""OK"")")
S ^$WINDOW("W","G","OK","EVENT","UNFOCUS")="D KEEP^MWBT" S V=^$WINDOW("W","G","CK","ZVALUE")
D RUN^MWBT("D CLICK^MWBT(""CK"")")
W ^$DISPLAY(300,"FOCUS")," ",V=^$WINDOW("W","G","CK","ZVALUE"),!
K ^$WINDOW("W","G","OK","EVENT","UNFOCUS"),^$WINDOW("W","G","OK","EVENT","FOCUS"),^$WINDOW("W","G","RD","EVENT","UNFOCUS")
;; DEFBUTTON and ZCANCELBUTTON name push buttons; Enter presses the
;; default button unless the focus is on another push button, which Enter
;; presses; Esc presses the cancel button.
S ^$WINDOW("W","DEFBUTTON")="NOSUCH"
W $EREF,!
S ^$WINDOW("W","DEFBUTTON")="OK",^$WINDOW("W","ZCANCELBUTTON")="CK"
D RUN^MWBT("D KEY^MWBT("""",13),KEY^MWBT(""OK"",13),KEY^MWBT(""RD"",13),KEY^MWBT("""",27),KEY^MWBT(""RD"",27)")
;; A disabled default button is not pressed.
S ^$WINDOW("W","G","OK","ACTIVE")=0 D RUN^MWBT("D KEY^MWBT("""",13)") S ^$WINDOW("W","G","OK","ACTIVE")=1
;; Alt and a mnemonic click the button it names; Tab moves along NEXTG.
S ^$WINDOW("W","G","OK","TITLE")="&Go",^$WINDOW("W","G","CK","TITLE")="C&heck",^$WINDOW("W","G","OK","NEXTG")="CK"
S ^$WINDOW("W","G","CK","EVENT","FOCUS")="D EV^MWBT"
D RUN^MWBT("D KEY^MWBT(""RD"",104,262),KEY^MWBT(""CK"",103,262),KEY^MWBT(""OK"",9)")
W ^$DISPLAY(300,"FOCUS"),!
;; A button standing on a toolbar of the window is clicked there too.
S ^$WINDOW("W","TB","T","VISIBLE")=1
S ^$WINDOW("W","G","TBB","TYPE")="BUTTON",^$WINDOW("W","G","TBB","SITE")="T",^$WINDOW("W","G","TBB","POS")="2,2",^$WINDOW("W","G","TBB","TITLE")="On bar",^$WINDOW("W","G","TBB","EVENT","SELECT")="D EV^MWBT"
D RUN^MWBT("D CLICK^MWBT(""TBB"")")
