;; volume: 2048
;; The pointer, key and focus events of GENERIC gadgets, from messages
;; that M sends to their windows as the pointer and the keyboard would:
;; a move (PMOVE), a press (FOCUS first, then PDOWN), a move with the
;; button held (PDRAG), the release (CLICK, then PUP), a second click at
;; once (DBLCLICK), the middle and the right button, the points in the
;; drawing window's pixels whatever ZVIEWPORT shows, a press on a second
;; gadget (UNFOCUS, FOCUS, PDOWN), characters and keys (CHAR, KEYDOWN,
;; KEYUP, F1 as HELP after its KEYDOWN, Enter and Esc as its own keys
;; and not the default and cancel buttons'), and a gadget without
;; specifications firing nothing.
ZL
MWGI ;a GENERIC gadget's input from M
EV W ^$EVENT("TYPE")," ",^$EVENT("ELEMENT")," ",$G(^$EVENT("PPOS"))," [",$G(^$EVENT("PBUTTON")),"] [",$G(^$EVENT("PSTATE")),"] ",$G(^$EVENT("KEY")),! Q
H(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
MSG(G,M,P,X,Y) S X=$&MWAPI.SendWindowMessage($$H(G),M,P,Y*65536+X) Q
KEY(G,M,P,L) S X=$&MWAPI.SendWindowMessage($$H(G),M,P,L) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CHAR") ESTART  Q

ZS MWGI
S ^$WINDOW("W","TITLE")="Drawing",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","UNITS")="PIXEL"
S ^$WINDOW("W","EVENT","CHAR")="X ACT"
S ^$WINDOW("W","G","D","TYPE")="GENERIC",^$WINDOW("W","G","D","POS")="10,10",^$WINDOW("W","G","D","SIZE")="150,100",^$WINDOW("W","G","D","DRAW",1)="BOX,0,0,20,20"
S ^$WINDOW("W","G","E","TYPE")="GENERIC",^$WINDOW("W","G","E","POS")="200,10",^$WINDOW("W","G","E","SIZE")="150,100"
F G="D","E" F E="PDOWN","PUP","PMOVE","PDRAG","CLICK","DBLCLICK","FOCUS","UNFOCUS","CHAR","KEYDOWN","KEYUP","HELP" S ^$WINDOW("W","G",G,"EVENT",E)="D EV^MWGI"
;; Move, press, drag with the left button held, release; a second click
;; in the same place is a double click (sent at once, so that a slow
;; machine does not let the double-click time pass between them).
D RUN^MWGI("D MSG^MWGI(""D"",512,0,3,4),MSG^MWGI(""D"",513,1,5,6),MSG^MWGI(""D"",512,1,7,8),MSG^MWGI(""D"",514,0,7,8),MSG^MWGI(""D"",513,1,7,8),MSG^MWGI(""D"",514,0,7,8)")
;; The middle button (PB2) and the right one (PB3).
D RUN^MWGI("D MSG^MWGI(""D"",519,16,50,60),MSG^MWGI(""D"",520,0,50,60)")
D RUN^MWGI("D MSG^MWGI(""D"",516,2,30,30),MSG^MWGI(""D"",512,2,31,30),MSG^MWGI(""D"",517,0,31,30)")
;; Scrolled by ZVIEWPORT, the drawing moves; the points do not.
S ^$WINDOW("W","G","D","ZVIEWPORT")="10,20"
D RUN^MWGI("D MSG^MWGI(""D"",513,1,5,5),MSG^MWGI(""D"",514,0,5,5)")
;; A press on the other gadget takes the focus from the first.
D RUN^MWGI("D MSG^MWGI(""E"",513,1,1,2),MSG^MWGI(""E"",514,0,1,2)")
;; Keys: a character, a key down and up, F1.
D RUN^MWGI("D KEY^MWGI(""E"",258,97,1),KEY^MWGI(""E"",256,65,1),KEY^MWGI(""E"",257,65,-1073741823),KEY^MWGI(""E"",256,112,1)")
;; Enter and Esc are the drawing area's keys, not the window's default and
;; cancel buttons'.
S ^$WINDOW("W","G","OK","TYPE")="BUTTON",^$WINDOW("W","G","OK","POS")="10,200",^$WINDOW("W","G","OK","TITLE")="OK",^$WINDOW("W","G","OK","EVENT","SELECT")="D EV^MWGI"
S ^$WINDOW("W","G","NO","TYPE")="BUTTON",^$WINDOW("W","G","NO","POS")="100,200",^$WINDOW("W","G","NO","TITLE")="No",^$WINDOW("W","G","NO","EVENT","SELECT")="D EV^MWGI"
S ^$WINDOW("W","DEFBUTTON")="OK",^$WINDOW("W","ZCANCELBUTTON")="NO"
D RUN^MWGI("D KEY^MWGI(""E"",256,13,1),KEY^MWGI(""E"",256,27,1)")
;; Without specifications nothing fires but the other gadget's UNFOCUS.
F E="PDOWN","PUP","PMOVE","PDRAG","CLICK","FOCUS","UNFOCUS" K ^$WINDOW("W","G","D","EVENT",E)
D RUN^MWGI("D MSG^MWGI(""D"",512,0,9,9),MSG^MWGI(""D"",513,1,9,9),MSG^MWGI(""D"",512,1,10,10),MSG^MWGI(""D"",514,0,10,10)")
W "end",!
