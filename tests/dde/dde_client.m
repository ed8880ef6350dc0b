;; The client side of the exchange test: text fields linked to the server
;; SRV's window topic Form.  Requests, pokes and executes with their
;; LINKACTION results, a masked field and a refusing callback, a hot and a
;; warm advise loop, a document's lines requested and poked whole, a
;; conversation ended by the client (the server's LINKCLOSE), the
;; attribute checks, a service that never answers (TIMEOUT after
;; LINKTIMEOUT) and one that sends garbage (FAILED and LINKCLOSE), a field
;; linked as it is made (no poke).  The
;; last command stops the server.  Line breaks show as "^~".
ZL
MWDC ;client callbacks of the exchange test
EV N G S G=$P(^$EVENT("ELEMENT"),",",2),SEEN=SEEN+1
 S R(^$EVENT("TYPE")_" "_G_" "_$G(^$EVENT("LINKSTATUS"))_" "_$G(^$EVENT("LINKREASON"))_" "_^$EVENT("LINKSOURCE")_" "_$G(^$EVENT("LINKITEM"))_" VALUE="_$TR(^$WINDOW("C","G",G,"VALUE"),$C(13,10),"^~"))=""
 I SEEN'<WANT ESTOP
 Q
WAIT(N) N I K R S SEEN=0,WANT=N ESTART 30 S I="" F  S I=$O(R(I)) Q:I=""  W I,!
 Q
DO(G,A,N) S ^$WINDOW("C","G",G,"LINKACTION")=A D WAIT($G(N,1)) Q
TRY(G,A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused "",$EREF,! Q" S ^$WINDOW("C","G",G,A)=V W A,"=",V," taken ",^$WINDOW("C","G",G,A),! Q
LINK(G,S,I,M) N $ET S $ET="S $EC="""" W G,"" link refused "",$EREF,! Q" S ^$WINDOW("C","G",G,"LINKSOURCE")=S,^$WINDOW("C","G",G,"LINKITEM")=I,^$WINDOW("C","G",G,"LINKMODE")=M Q

ZS MWDC
S ^$WINDOW("C","TITLE")="Client",^$WINDOW("C","SIZE")="400,300"
F I=1:1:11 S G=$P("A,P,S,N,H,W,Q,X,V,K,M",",",I),^$WINDOW("C","G",G,"TYPE")="TEXT",^$WINDOW("C","G",G,"POS")="10,"_(I*25) F E="LINKACTION","LINKUPDATE","LINKNOTIFY","LINKCLOSE" S ^$WINDOW("C","G",G,"EVENT",E)="D EV^MWDC"
S ^$WINDOW("C","G","D","TYPE")="DOCUMENT",^$WINDOW("C","G","D","POS")="200,10",^$WINDOW("C","G","D","SIZE")="150,80" F E="LINKACTION","LINKCLOSE" S ^$WINDOW("C","G","D","EVENT",E)="D EV^MWDC"
W ^$WINDOW("C","G","A","LINKMODE")," ",^$WINDOW("C","G","A","LINKTIMEOUT"),!
;; LINKTIMEOUT is a positive number of seconds, decimals taken.
D TRY("A","LINKTIMEOUT",0),TRY("A","LINKTIMEOUT",-1),TRY("A","LINKTIMEOUT","abc"),TRY("A","LINKTIMEOUT","2.5")
D TRY("A","LINKMODE","SOMETIMES"),TRY("A","LINKACTION","PEEK")
;; A source without a topic, and a service nobody serves.
D TRY("V","LINKSOURCE","SRV"),TRY("V","LINKMODE","MANUAL")
D LINK("V","NOBODY|Form","Name","MANUAL")
;; Mode NONE never connects: an action does nothing.
D LINK("V","SRV|Form","Name","NONE") S ^$WINDOW("C","G","V","LINKACTION")="REQUEST" W "none: ",^$WINDOW("C","G","V","VALUE"),!
;; Requests, a poke and executes on a manual link.
D LINK("A","SRV|Form","Name","MANUAL"),DO("A","REQUEST")
S ^$WINDOW("C","G","A","VALUE")="Grace" D DO("A","POKE")
S ^$WINDOW("C","G","A","VALUE")="" D DO("A","REQUEST")
S ^$WINDOW("C","G","A","VALUE")="hello" D DO("A","EXECUTE")
S ^$WINDOW("C","G","A","VALUE")="no" D DO("A","EXECUTE")
;; An empty LINKACTION starts nothing.
S ^$WINDOW("C","G","A","LINKACTION")="" W "empty action taken",!
;; A masked field is never served; a callback may refuse.
D LINK("P","SRV|Form","Pass","MANUAL"),DO("P","REQUEST")
D LINK("S","SRV|Form","Shut","MANUAL"),DO("S","REQUEST")
;; An unknown item.
D LINK("X","SRV|Form","Nothing","MANUAL"),DO("X","POKE")
;; A hot loop (the data comes) and a warm one (a notice only) on Note.
D LINK("H","SRV|Form","Note","AUTOMATIC"),LINK("W","SRV|Form","note","NOTIFY")
D LINK("N","SRV|Form","Note","MANUAL"),DO("N","REQUEST")
S ^$WINDOW("C","G","N","VALUE")="n2" D DO("N","POKE",3)
S ^$WINDOW("C","G","A","VALUE")="set" D DO("A","EXECUTE",3)
;; Two conversations ask for Note at once: each waits for its own
;; callback, which runs once for each.
D LINK("M","SRV|Form","Note","MANUAL")
S ^$WINDOW("C","G","N","LINKACTION")="REQUEST",^$WINDOW("C","G","M","LINKACTION")="REQUEST" D WAIT(2)
;; A document's link takes and gives all its lines.
D LINK("D","SRV|Form","Doc","MANUAL"),DO("D","REQUEST")
S ^$WINDOW("C","G","D","VALUE")="p1"_$C(13,10)_"p2" D DO("D","POKE")
;; The sources other programs offer (the peers that do not list their
;; topics are left out) and this program's conversations; a killed id
;; ends its conversation.
S I="" F  S I=$O(^$DISPLAY(300,"LINKSOURCE",I)) Q:I=""  W I," "
W !
S I="" F  S I=$O(^$DISPLAY(300,"LINKID",I)) Q:I=""  W I,"=",^$DISPLAY(300,"LINKID",I)," "
W !
S I=$O(^$DISPLAY(300,"LINKID",""),-1) K ^$DISPLAY(300,"LINKID",I) W $D(^$DISPLAY(300,"LINKID",I)),!
;; A link to the MDI child's topic, broken by the client: the server's
;; LINKCLOSE comes while the next request waits.
D LINK("K","SRV|Kid","x","MANUAL") S ^$WINDOW("C","G","K","LINKMODE")="NONE"
;; A service that never answers, and one that sends garbage.
D LINK("Q","QUIET|T","x","MANUAL") S ^$WINDOW("C","G","Q","LINKTIMEOUT")=1.5 D DO("Q","REQUEST")
D LINK("X","NOISE|T","x","MANUAL"),DO("X","REQUEST",2)
;; Linked again, the field works after the garbage.
D LINK("X","SRV|Form","Name","MANUAL"),DO("X","REQUEST")
;; A field made with its link in one command connects and pokes nothing:
;; the server's Note keeps its text, which a request then brings.
S ^$WINDOW("C","G","L","TYPE")="TEXT",^$WINDOW("C","G","L","POS")="200,200",^$WINDOW("C","G","L","LINKSOURCE")="SRV|Form",^$WINDOW("C","G","L","LINKITEM")="Note",^$WINDOW("C","G","L","LINKMODE")="MANUAL",^$WINDOW("C","G","L","EVENT","LINKACTION")="D EV^MWDC"
D DO("L","REQUEST")
S ^$WINDOW("C","G","A","VALUE")="stop",^$WINDOW("C","G","A","LINKACTION")="EXECUTE"
;; The server hangs after its ESTART: it still takes a new conversation
;; and answers its request.
H 1 D LINK("V","SRV|Form","Name","MANUAL"),DO("V","REQUEST")
W "done",!
H
