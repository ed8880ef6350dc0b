%zvknet	;network server: answers other systems' requests against this database
	;
	; D ^%zvknet serves for ever (Ctrl-C ends it).  D SERVE^%zvknet(idle)
	; looks after each idle period of that many seconds whether
	; ^%zvknet("stop") is set, and then stops (and kills that node).
	; The systems that may connect, this system's name and the port are
	; settings (key Network): see the database README.
	D SERVE()
	Q
SERVE(IDLE)	;open the link and serve requests
	N R
	S R=$ZNET(32),R=$ZNET(14) I R W "network link not opened: ",R,! Q
	W "network server listening on port ",$ZNET(34),!
	S R=0 F  D ONE Q:R<0
	S R=$ZNET(15)
	W "network server stopped",!
	Q
ONE	;take one request (or event) and serve it; R<0 stops
	N $ET S $ET="D EVENT^%zvknet"
	I $G(IDLE)="" S R=$ZNET(8)
	E  S R=$ZNET(8,IDLE)
	I R=54 S R=$$RTN Q
	I R S R=$ZNET(33) Q
	I $D(^%zvknet("stop")) K ^%zvknet("stop") S R=-1
	Q
RTN()	;answer a routine-load request: the lines from the one asked for on
	N A,N,F,I,L,T
	S A=$ZNET(36) Q:A="" 0
	S N=$P(A,","),F=$P(A,",",2),T=""
	F I=F:1 S L=$T(+I^@N) Q:L=""  Q:$L(T)+$L(L)>2800  S T=T_$C($L(L)\256,$L(L)#256)_L
	Q $ZNET(37,T)
EVENT	;an event of a circuit or the link: report it and go on serving
	W "network event: ",$ZE,!
	S $EC=""
	Q
