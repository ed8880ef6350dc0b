;; volume: 2048
;; The document gadget on the headless back end: its attributes with their
;; defaults, the values refused and what KILL does; CHARMAX, SCROLL and
;; ZHIDESEL counting only as the field is made; the size without SIZE
;; (eight characters by three lines inside the frame); VALUE as the whole
;; text with its line breaks, then INSELECT, then SELECTVAL at the end of
;; a command; ZTOPSHOW bringing a line to the top and reading the first
;; line shown; typing (Enter starts a line instead of pressing the
;; default button, Tab types a tab only with ZTABSTOPS, CHANGED and VALUE
;; follow the user's edits but not M's, CHANGE on leaving); a read-only
;; document; a document killed in its own callback.
ZL
MWDC ;document gadget callbacks and input
EV W ^$EVENT("TYPE")," ",$G(^$EVENT("ELEMENT"))," " W:$G(^$EVENT("KEY"))'="" "KEY=",^$EVENT("KEY")," " W "CHANGED=",^$WINDOW("W","G","D","CHANGED"),! Q
TRY(A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused: "",^$WINDOW(""W"",""G"",""D"",A),! Q" S ^$WINDOW("W","G","D",A)=V W A,"=",V,": ",^$WINDOW("W","G","D",A),"(",$D(^$WINDOW("W","G","D",A)),")",! Q
NO(G,A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused"",! Q" S ^$WINDOW("W","G",G,A)=V W A,"=",V," taken",! Q
MK(V) N $ET S $ET="S $EC="""" W ""SCROLL="",V,"" refused"",! Q" S ^$WINDOW("W","G","N","TYPE")="DOCUMENT",^$WINDOW("W","G","N","SCROLL")=V,^$WINDOW("W","G","N","POS")="10,200" W "SCROLL=",V," taken: ",^$WINDOW("W","G","N","SCROLL"),! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
TYPE(G,S) N H,I S H=$$HWND(G) F I=1:1:$L(S) S X=$&MWAPI.SendWindowMessage(H,258,$A(S,I),0)
 Q
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
CLICK(G) N H S H=$$HWND(G),X=$&MWAPI.SendWindowMessage(H,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(H,514,0,5*65536+5) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q
SHOW W $TR(^$WINDOW("W","G","D","VALUE"),$C(10,9),"/>"),"|",^$WINDOW("W","G","D","INSELECT"),"|",$TR(^$WINDOW("W","G","D","SELECTVAL"),$C(10),"/"),! Q

ZS MWDC
S ^$WINDOW("W","TITLE")="Document",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","D","TYPE")="DOCUMENT",^$WINDOW("W","G","D","POS")="10,30"
S A="" F  S A=$O(^$WINDOW("W","G","D",A)) Q:A=""  W A,"=",$TR($G(^$WINDOW("W","G","D",A)),$C(10),"/"),"(",$D(^$WINDOW("W","G","D",A)),") "
W !
;; A document has no tool tip.
F A="NEXTG","PTYPE","SITE","TITLE","ZBLDMODE","ZMESSAGE","ZTABSTOPS","ZTOOLTIP","EVENT" W A,"(",$D(^$WINDOW("W","G","D",A)),") "
W !
D NO^MWDC("D","ZTOOLTIP","tip")
;; Values refused leave the value; accepted ones read back in their form.
F V="x",-1,3,"0,5" D TRY^MWDC("ZTOPSHOW",V)
F V="x","-8","16,8","8,16,32" D TRY^MWDC("ZTABSTOPS",V)
;; A link mode is kept, but without a LINKSOURCE naming a service and a
;; topic the field cannot connect: MWAPI error 47.
F V="auto","MANUAL" D TRY^MWDC("LINKMODE",V)
F V="PUSH","","EXECUTE" D TRY^MWDC("LINKACTION",V)
F V=0,"x",5 D TRY^MWDC("LINKTIMEOUT",V)
F V="x","1,2,3","2,0" D TRY^MWDC("INSELECT",V)
;; SCROLL, CHARMAX and ZHIDESEL count only as the field is made: later
;; SETs are taken and change nothing.  Before, a negative or unreadable
;; SCROLL is refused and the empty text changes nothing.
F V="-1,0","0,x","","1,2" D MK^MWDC(V) K ^$WINDOW("W","G","N")
F V="-1,0","0,x","","0,0" D TRY^MWDC("SCROLL",V)
F A="CHARMAX","ZHIDESEL" D TRY^MWDC(A,2)
;; KILL: LINKMODE, LINKTIMEOUT, FRAMED and TPOS go back to their defaults,
;; ZTABSTOPS, ZTOPSHOW and VALUE go, CHARMAX, ZHIDESEL and SCROLL stay.
S ^$WINDOW("W","G","D","VALUE")="abc",^$WINDOW("W","G","D","FRAMED")=0,^$WINDOW("W","G","D","TPOS")="LEFT"
F A="LINKMODE","LINKTIMEOUT","FRAMED","TPOS","ZTABSTOPS","ZTOPSHOW","VALUE","CHARMAX","ZHIDESEL","SCROLL","LINKACTION","ID","TYPE" K ^$WINDOW("W","G","D",A) W A,"=",$G(^$WINDOW("W","G","D",A)),"(",$D(^$WINDOW("W","G","D",A)),") "
W !
;; Made with SCROLL: both scroll bars for "0,0", only the vertical one for
;; ",0"; the size is the text area's: eight characters by three lines
;; without SIZE, whatever the scroll bars take.
S ^$WINDOW("W","G","S","TYPE")="DOCUMENT",^$WINDOW("W","G","S","POS")="10,150",^$WINDOW("W","G","S","SCROLL")="0,0",^$WINDOW("W","G","S","UNITS")="CHAR"
S ^$WINDOW("W","G","V","TYPE")="DOCUMENT",^$WINDOW("W","G","V","POS")="200,150",^$WINDOW("W","G","V","SCROLL")=",0"
W ^$WINDOW("W","G","S","SCROLL"),"|",^$WINDOW("W","G","V","SCROLL"),"|",^$WINDOW("W","G","D","SCROLL"),"|",^$WINDOW("W","G","S","SIZE"),"|",^$WINDOW("W","G","V","SIZE"),"|",^$WINDOW("W","G","D","SIZE"),!
S ^$WINDOW("W","G","S","SIZE")="20,4" W ^$WINDOW("W","G","S","SIZE"),!
K ^$WINDOW("W","G","S"),^$WINDOW("W","G","V")
;; VALUE keeps its line breaks; VALUE, then INSELECT, then SELECTVAL,
;; whatever the order of the SETs.
S ^$WINDOW("W","G","D","SELECTVAL")="new ",^$WINDOW("W","G","D","INSELECT")="4,0",^$WINDOW("W","G","D","VALUE")="one"_$C(10)_"two"
D SHOW^MWDC
S ^$WINDOW("W","G","D","INSELECT")="2,3" D SHOW^MWDC
S ^$WINDOW("W","G","D","SELECTVAL")="X" D SHOW^MWDC
S ^$WINDOW("W","G","D","INSELECT")="0,2" K ^$WINDOW("W","G","D","SELECTVAL") D SHOW^MWDC
;; ZTOPSHOW: line n at the top, 0 the first line; an empty document reads 0.
S T="" F I=1:1:30 S T=T_"line "_I_$S(I<30:$C(10),1:"")
S ^$WINDOW("W","G","D","VALUE")=T,^$WINDOW("W","G","D","ZTOPSHOW")=12 W ^$WINDOW("W","G","D","ZTOPSHOW")
S ^$WINDOW("W","G","D","ZTOPSHOW")=0 W " ",^$WINDOW("W","G","D","ZTOPSHOW")
S ^$WINDOW("W","G","D","ZTOPSHOW")=3,^$WINDOW("W","G","D","INSELECT")="0,0" W " ",^$WINDOW("W","G","D","ZTOPSHOW")
S ^$WINDOW("W","G","D","VALUE")="" W " ",^$WINDOW("W","G","D","ZTOPSHOW"),!
;; Typing: Enter starts a line (the default button stays up), Tab goes on
;; to the next gadget until ZTABSTOPS is set, then types a tab.
S ^$WINDOW("W","G","D2","TYPE")="DOCUMENT",^$WINDOW("W","G","D2","POS")="200,30"
S ^$WINDOW("W","G","OK","TYPE")="BUTTON",^$WINDOW("W","G","OK","POS")="300,250",^$WINDOW("W","G","OK","TITLE")="OK",^$WINDOW("W","G","OK","EVENT","SELECT")="W ""OK pressed"",!",^$WINDOW("W","DEFBUTTON")="OK"
S ^$WINDOW("W","G","D","EVENT","CHANGE")="D EV^MWDC",^$WINDOW("W","G","D","EVENT","UNFOCUS")="D EV^MWDC",^$WINDOW("W","G","D","EVENT","KEYDOWN")="D EV^MWDC"
S ^$WINDOW("W","G","D","CHANGED")=0,^$DISPLAY(300,"FOCUS")="W,D2"
D RUN^MWDC("D CLICK^MWDC(""D""),TYPE^MWDC(""D"",""ab""),KEY^MWDC(""D"",13),TYPE^MWDC(""D"",""c"")")
D SHOW^MWDC
K ^$WINDOW("W","G","D","EVENT","KEYDOWN")
D RUN^MWDC("D KEY^MWDC(""D"",9)") W ^$DISPLAY(300,"FOCUS"),!
S ^$WINDOW("W","G","D","ZTABSTOPS")="16",^$DISPLAY(300,"FOCUS")="W,D"
D RUN^MWDC("D KEY^MWDC(""D"",9),TYPE^MWDC(""D"",""d"")") W ^$DISPLAY(300,"FOCUS"),! D SHOW^MWDC
;; M's own VALUE leaves CHANGED as it is.
S ^$WINDOW("W","G","D","CHANGED")=0,^$WINDOW("W","G","D","VALUE")="set by M" W ^$WINDOW("W","G","D","CHANGED"),!
;; A read-only document takes no typing.
K ^$WINDOW("W","G","D","EVENT") S ^$DISPLAY(300,"FOCUS")="W,D"
S ^$WINDOW("W","G","D","CANCHANGE")=0 D RUN^MWDC("D TYPE^MWDC(""D"",""no"")") D SHOW^MWDC
;; A document killed in its own callback goes without harm.
S ^$WINDOW("W","G","D","CANCHANGE")=1,^$WINDOW("W","G","D","EVENT","KEYDOWN")="K ^$WINDOW(""W"",""G"",""D"") W ""killed"",!"
D RUN^MWDC("D KEY^MWDC(""D"",65)") W $D(^$WINDOW("W","G","D")),!
K ^$WINDOW("W")
