;; volume: 2048
;; A push button with an image: RESOURCE names a bitmap strip of three
;; frames, placed by ZIMAGE.  Such a button is the owner-drawn window (it
;; answers the button state messages itself: BM_SETSTATE 1 shows it
;; pushed); without RESOURCE it is the toolkit's button again, where it
;; stood, with its caption.  A RESOURCE that loads nothing is error 47 and
;; leaves the toolkit's button; FULL fits the button to one frame; a CHECK
;; button's click flips ZVALUE and fires SELECT, then ZDESELECT.
ZL
MWBI ;push buttons with images
LE(n,w) N i F i=1:1:w W *(n#256) S n=n\256
 Q
BMP(f,w,h) N s,x,y S s=w*3+3\4*4 O 51:(f:"W") U 51 W "BM" D LE(54+(s*h),4),LE(0,4),LE(54,4),LE(40,4),LE(w,4),LE(h,4),LE(1,2),LE(24,2),LE(0,4),LE(s*h,4),LE(0,4),LE(0,4),LE(0,4),LE(0,4)
 F y=1:1:h F x=1:1:s W *192
 C 51 U 0 Q
H(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
DRAWN(G) N h S h=$$H(G),X=$&MWAPI.SendWindowMessage(h,243,1,0),d=$&MWAPI.SendWindowMessage(h,242,0,0)#8\4,X=$&MWAPI.SendWindowMessage(h,243,0,0) Q d
EV W ^$EVENT("TYPE")," ZVALUE=",^$WINDOW("W","G","B","ZVALUE"),! Q
CLICK(G) N h S h=$$H(G),X=$&MWAPI.SendWindowMessage(h,513,1,5*65536+5),X=$&MWAPI.SendWindowMessage(h,514,0,5*65536+5) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWBI
D BMP^MWBI("strip.bmp",24,8)
S ^$WINDOW("W","TITLE")="Images",^$WINDOW("W","SIZE")="300,200",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="10,10",^$WINDOW("W","G","B","SIZE")="80,30",^$WINDOW("W","G","B","TITLE")="Go",^$WINDOW("W","G","B","RESOURCE")="F,strip.bmp",^$WINDOW("W","G","B","ZIMAGE")="FACE,LEFT,3"
W ^$WINDOW("W","G","B","RESOURCE")," ",^$WINDOW("W","G","B","ZIMAGE")," drawn=",$$DRAWN^MWBI("B"),!
;; A plain button beside it is the toolkit's own.
S ^$WINDOW("W","G","P","TYPE")="BUTTON",^$WINDOW("W","G","P","POS")="100,10",^$WINDOW("W","G","P","TITLE")="Plain"
W "drawn=",$$DRAWN^MWBI("P"),!
;; Without RESOURCE the toolkit's button, in the same place; with it again
;; the drawn one.
K ^$WINDOW("W","G","B","RESOURCE")
W "drawn=",$$DRAWN^MWBI("B")," ",^$WINDOW("W","G","B","POS")," ",^$WINDOW("W","G","B","SIZE")," ",^$WINDOW("W","G","B","TITLE"),!
S ^$WINDOW("W","G","B","RESOURCE")="F,strip.bmp"
W "drawn=",$$DRAWN^MWBI("B")," ",^$WINDOW("W","G","B","POS"),!
;; Nothing that loads: error 47, the toolkit's button.
S ^$WINDOW("W","G","B","RESOURCE")="F,nosuch.bmp"
W $EREF," drawn=",$$DRAWN^MWBI("B"),!
S ^$WINDOW("W","G","B","RESOURCE")="F,strip.bmp"
;; FULL: the button fits one frame of the strip (24 / 3 by 8).
S ^$WINDOW("W","G","B","ZIMAGE")="FULL,,3"
W ^$WINDOW("W","G","B","ZIMAGE")," ",^$WINDOW("W","G","B","SIZE"),!
;; A CHECK button with an image: clicks flip ZVALUE.
S ^$WINDOW("W","G","B","ZIMAGE")="FACE,,2",^$WINDOW("W","G","B","SIZE")="80,30",^$WINDOW("W","G","B","ZSTYLE")="CHECK",^$WINDOW("W","G","B","EVENT","SELECT")="D EV^MWBI",^$WINDOW("W","G","B","EVENT","ZDESELECT")="D EV^MWBI"
D RUN^MWBI("D CLICK^MWBI(""B"")")
D RUN^MWBI("D CLICK^MWBI(""B"")")
W ^$WINDOW("W","G","B","ZVALUE"),!
