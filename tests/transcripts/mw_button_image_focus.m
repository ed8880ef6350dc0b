;; volume: 2048
;; A push button with an image (the owner-drawn window) takes the focus
;; before its click, as the toolkit's button does: the leave callback of
;; the button that had the focus runs first and the held click follows;
;; a leave callback that keeps the focus drops the click.
ZL
MWBF ;push buttons with images and the focus
LE(n,w) N i F i=1:1:w W *(n#256) S n=n\256
 Q
BMP(f,w,h) N s,x,y S s=w*3+3\4*4 O 51:(f:"W") U 51 W "BM" D LE(54+(s*h),4),LE(0,4),LE(54,4),LE(40,4),LE(w,4),LE(h,4),LE(1,2),LE(24,2),LE(0,4),LE(s*h,4),LE(0,4),LE(0,4),LE(0,4),LE(0,4)
 F y=1:1:h F x=1:1:s W *192
 C 51 U 0 Q
H(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
EV W ^$EVENT("TYPE")," ",$P(^$EVENT("ELEMENT"),",",2)," ZVALUE=",^$WINDOW("W","G","B","ZVALUE"),! Q
KEEP W "keep",! K ^$EVENT("OK") Q
CLICK(G) N h S h=$$H(G),X=$&MWAPI.SendWindowMessage(h,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(h,514,0,5*65536+5) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWBF
D BMP^MWBF("strip.bmp",24,8)
S ^$WINDOW("W","TITLE")="Images",^$WINDOW("W","SIZE")="300,200",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="10,10",^$WINDOW("W","G","B","SIZE")="80,30",^$WINDOW("W","G","B","TITLE")="Go",^$WINDOW("W","G","B","RESOURCE")="F,strip.bmp",^$WINDOW("W","G","B","ZIMAGE")="FACE,LEFT,3",^$WINDOW("W","G","B","ZSTYLE")="CHECK"
S ^$WINDOW("W","G","P","TYPE")="BUTTON",^$WINDOW("W","G","P","POS")="100,10",^$WINDOW("W","G","P","TITLE")="Plain"
F E="SELECT","ZDESELECT","FOCUS" S ^$WINDOW("W","G","B","EVENT",E)="D EV^MWBF"
S ^$WINDOW("W","G","P","EVENT","UNFOCUS")="D EV^MWBF"
;; From the plain button to the drawn one: UNFOCUS, FOCUS, then the click.
D RUN^MWBF("D CLICK^MWBF(""P""),CLICK^MWBF(""B"")")
;; A leave callback that keeps the focus drops the click.
S ^$WINDOW("W","G","P","EVENT","UNFOCUS")="D KEEP^MWBF"
D RUN^MWBF("D CLICK^MWBF(""P""),CLICK^MWBF(""B"")")
W ^$DISPLAY(300,"FOCUS")," ",^$WINDOW("W","G","B","ZVALUE"),!
;; With the focus on it already a click needs no change.
K ^$WINDOW("W","G","P","EVENT","UNFOCUS")
D RUN^MWBF("D CLICK^MWBF(""B""),CLICK^MWBF(""B"")")
