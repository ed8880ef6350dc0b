;; The server side of the exchange test: the service SRV, a window with
;; the topic Form, four text fields (Name served at once, Pass masked,
;; Shut refusing requests in its callback, Note answering through its
;; callbacks) and a document of three lines served and poked whole; the
;; window's callbacks take commands ("no" refused, "set" changing Note
;; for the client's advise loops, "stop" ending the run); an MDI child's
;; topic Kid tells of the conversation the client ends with LINKCLOSE.
ZL
MWDS ;server callbacks of the exchange test
REQ W "LINKREQUEST ",^$EVENT("ELEMENT")," ",^$EVENT("LINKITEM")," ",^$EVENT("LINKSOURCE")," ",^$EVENT("LINKID"),! K:^$EVENT("LINKITEM")="Shut" ^$EVENT("OK") Q
POKE W "LINKPOKE ",^$EVENT("ELEMENT")," ",^$EVENT("LINKITEM")," VALUE=",^$WINDOW("W","G","Note","VALUE"),! Q
EXEC N C S C=^$EVENT("LINKCOMMAND") W "LINKEXECUTE ",C," ",^$EVENT("LINKSOURCE")," ",$D(^$EVENT("LINKITEM")),!
 K:C="no" ^$EVENT("OK")
 S:C="set" ^$WINDOW("W","G","Note","VALUE")="n3"
 I C="stop" S I="" F  S I=$O(^$DISPLAY(300,"LINKID",I)) Q:I=""  W I,"=",^$DISPLAY(300,"LINKID",I)," "
 I C="stop" W ! ESTOP
 Q
OPEN W "LINKOPEN ",^$EVENT("LINKSOURCE")," ",^$EVENT("LINKID")," ",$D(^$EVENT("LINKITEM")),! Q
CLOSE W ^$EVENT("TYPE")," ",$G(^$EVENT("WINDOW"))," ",^$EVENT("LINKSOURCE")," ",^$EVENT("LINKID")," ",$D(^$EVENT("LINKITEM")),! Q

ZS MWDS
S ^$DISPLAY(300,"LINKSERVICE")="SRV"
W $D(^$DISPLAY(300,"LINKSERVICE"))," ",^$DISPLAY(300,"LINKSERVICE"),!
S ^$WINDOW("W","TITLE")="Server",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","LINKTOPIC")="Form"
S ^$WINDOW("W","EVENT","LINKEXECUTE")="D EXEC^MWDS",^$WINDOW("W","EVENT","LINKOPEN")="D OPEN^MWDS"
S ^$WINDOW("W","G","Name","TYPE")="TEXT",^$WINDOW("W","G","Name","POS")="10,10",^$WINDOW("W","G","Name","VALUE")="Ada"
S ^$WINDOW("W","G","Pass","TYPE")="TEXT",^$WINDOW("W","G","Pass","POS")="10,40",^$WINDOW("W","G","Pass","VALUE")="hunter2",^$WINDOW("W","G","Pass","ZPASSWORDCHAR")="*"
S ^$WINDOW("W","G","Shut","TYPE")="TEXT",^$WINDOW("W","G","Shut","POS")="10,70",^$WINDOW("W","G","Shut","VALUE")="closed",^$WINDOW("W","G","Shut","EVENT","LINKREQUEST")="D REQ^MWDS"
S ^$WINDOW("W","G","Note","TYPE")="TEXT",^$WINDOW("W","G","Note","POS")="10,100",^$WINDOW("W","G","Note","VALUE")="n1",^$WINDOW("W","G","Note","EVENT","LINKREQUEST")="D REQ^MWDS",^$WINDOW("W","G","Note","EVENT","LINKPOKE")="D POKE^MWDS"
;; An MDI frame and its child have topics of their own.
S ^$WINDOW("F","TYPE")="ZMDI",^$WINDOW("F","TITLE")="Frame",^$WINDOW("F","SIZE")="500,350",^$WINDOW("F","LINKTOPIC")="Frame"
S ^$WINDOW("K","TYPE")="ZMDICHILD",^$WINDOW("K","PARENT")="F",^$WINDOW("K","LINKTOPIC")="Kid",^$WINDOW("K","EVENT","LINKCLOSE")="D CLOSE^MWDS"
S ^$WINDOW("W","G","Doc","TYPE")="DOCUMENT",^$WINDOW("W","G","Doc","POS")="200,10",^$WINDOW("W","G","Doc","SIZE")="150,80",^$WINDOW("W","G","Doc","VALUE")="l1"_$C(13,10)_"l2"_$C(13,10)_"l3"
W "ready",!
ESTART 120
;; Outside ESTART the service still answers: the client asks during a HANG.
H 4
W "after: Name=",^$WINDOW("W","G","Name","VALUE")," Note=",^$WINDOW("W","G","Note","VALUE")," Pass=",^$WINDOW("W","G","Pass","VALUE")," Doc=",$TR(^$WINDOW("W","G","Doc","VALUE"),$C(13,10),"^~"),!
;; An empty service name gives the name up: MWAPI error 47.
S ^$DISPLAY(300,"LINKSERVICE")=""
W $EREF," ",$D(^$DISPLAY(300,"LINKSERVICE")),!
H
