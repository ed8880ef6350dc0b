;; volume: 2048
;; An MDI child with SCROLL (the default) scrolls its gadget area when its
;; gadgets reach past it: its scroll requests (the bars' and the scroll
;; keys') move the area within the gadgets' extent, the points of its
;; pointer events are points of the unscrolled area, and the gadgets' POS
;; stays as set.  The extent follows gadgets moved and killed; a child
;; made with SCROLL 0 never scrolls.
ZL
MWSC ;a scrolling MDI child's pointer events
EV W ^$EVENT("TYPE")," ",^$EVENT("WINDOW")," ",^$EVENT("PPOS"),! Q
H(W) Q $&MWAPI.GetHWND(^$WINDOW(W,"ID"))
MSG(W,M,P,L) S X=$&MWAPI.SendWindowMessage($$H(W),M,P,L) Q
PRESS(W,X,Y) D MSG(W,513,1,Y*65536+X),MSG(W,514,0,Y*65536+X) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("C","EVENT","CHAR") ESTART  Q

ZS MWSC
S ^$WINDOW("F","TYPE")="ZMDI",^$WINDOW("F","TITLE")="Frame",^$WINDOW("F","SIZE")="600,400",^$WINDOW("F","UNITS")="PIXEL"
S ^$WINDOW("C","TYPE")="ZMDICHILD",^$WINDOW("C","PARENT")="F",^$WINDOW("C","TITLE")="c",^$WINDOW("C","SIZE")="200,100"
S ^$WINDOW("C","EVENT","CHAR")="X ACT",^$WINDOW("C","EVENT","PDOWN")="D EV^MWSC"
W ^$WINDOW("C","SCROLL"),!
;; A button past the bottom right corner: the extent is 380 by 280, of
;; which 184 by 84 show beside the bars.
S ^$WINDOW("C","G","B","TYPE")="BUTTON",^$WINDOW("C","G","B","POS")="300,250",^$WINDOW("C","G","B","SIZE")="80,30"
D RUN^MWSC("D PRESS^MWSC(""C"",10,10)")
;; A page down is a tenth of the extent; the right end is 196 across.
D RUN^MWSC("D MSG^MWSC(""C"",277,3,0),PRESS^MWSC(""C"",10,10)")
D RUN^MWSC("D MSG^MWSC(""C"",276,7,0),PRESS^MWSC(""C"",10,10)")
;; No further than the extent.
D RUN^MWSC("D MSG^MWSC(""C"",277,7,0),MSG^MWSC(""C"",277,1,0),PRESS^MWSC(""C"",0,0)")
W ^$WINDOW("C","G","B","POS"),!
;; The keys: Home to the left end, Up a line (a tenth of a page) up; the
;; top.
D RUN^MWSC("D MSG^MWSC(""C"",256,36,0),MSG^MWSC(""C"",256,38,0),PRESS^MWSC(""C"",0,0)")
D RUN^MWSC("D MSG^MWSC(""C"",277,6,0),PRESS^MWSC(""C"",0,0)")
D RUN^MWSC("D MSG^MWSC(""C"",277,7,0),MSG^MWSC(""C"",276,7,0),PRESS^MWSC(""C"",0,0)")
;; Moved inside the window, the gadget leaves nothing to scroll: the area
;; is back at its corner and stays there.
S ^$WINDOW("C","G","B","POS")="20,20"
D RUN^MWSC("D MSG^MWSC(""C"",277,3,0),PRESS^MWSC(""C"",5,5)")
;; Past the edge again, scrolled; killed, the extent goes with it.
S ^$WINDOW("C","G","B","POS")="20,400"
D RUN^MWSC("D MSG^MWSC(""C"",277,7,0),PRESS^MWSC(""C"",0,0)")
K ^$WINDOW("C","G","B")
D RUN^MWSC("D MSG^MWSC(""C"",277,7,0),PRESS^MWSC(""C"",0,0)")
;; SCROLL 0: the same gadget, the same requests, nothing moves.
S ^$WINDOW("D","TYPE")="ZMDICHILD",^$WINDOW("D","PARENT")="F",^$WINDOW("D","SIZE")="200,100",^$WINDOW("D","SCROLL")=0
S ^$WINDOW("D","EVENT","CHAR")="X ACT",^$WINDOW("D","EVENT","PDOWN")="D EV^MWSC"
S ^$WINDOW("D","G","B","TYPE")="BUTTON",^$WINDOW("D","G","B","POS")="300,250",^$WINDOW("D","G","B","SIZE")="80,30"
S ACT="D MSG^MWSC(""D"",277,7,0),MSG^MWSC(""D"",276,3,0),PRESS^MWSC(""D"",10,10)" ETRIGGER ^$WINDOW("D","EVENT","CHAR") ESTART
W ^$WINDOW("D","SCROLL"),!
;; SCROLL is set when the child is made.
S ^$WINDOW("D","SCROLL")=1 W ^$WINDOW("D","SCROLL"),!
K ^$WINDOW("F")
