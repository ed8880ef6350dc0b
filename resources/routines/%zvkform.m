%zvkform	;a sample form: one gadget of each kind, and what their events do
	;
	; D ^%zvkform opens the window "FORM" with a text field, a password
	; field, a check box, a radio set, a list box, a list button, a list
	; entry, a list combo, a long list of 100,000 rows fed from M, a symbol,
	; a frame, labels and push buttons.  Each event shows in the status
	; line at the bottom and is added to the local %FORM ("TYPE gadget"
	; texts, each ended by ";").  OK or Cancel, or closing the window, ends
	; the form; the values the user left are then in %FORM("NAME"),
	; %FORM("PASS"), %FORM("NEWS"), %FORM("SIZE"), %FORM("FRUIT"),
	; %FORM("COLOUR"), %FORM("CITY"), %FORM("TOWN"), the long list's top
	; row in %FORM("TOP") and how it ended in %FORM("END") (OK or CANCEL).
	N W,E,G,I,C
	S W="FORM",E="D EV^%zvkform" K %FORM S %FORM=""
	K ^$W(W)
	S ^$W(W,"TITLE")="Gadgets",^$W(W,"UNITS")="PIXEL",^$W(W,"SIZE")="640,470",^$W(W,"POS")="60,60"
	S ^$W(W,"EVENT","CLOSE")="D END^%zvkform(""CANCEL"")"
	D GADGET("PERSON","FRAME","10,8","300,205","Person")
	D GADGET("NAME","TEXT","110,35","180,24","&Name:") S ^$W(W,"G","NAME","TPOS")="LEFT" D EVENTS("NAME","CHANGE")
	D GADGET("PASS","TEXT","110,70","180,24","&Password:") S ^$W(W,"G","PASS","TPOS")="LEFT",^$W(W,"G","PASS","ZPASSWORDCHAR")="*" D EVENTS("PASS","CHANGE")
	D GADGET("NEWS","CHECK","24,96","","&Send me news") D EVENTS("NEWS","SELECT,DESELECT")
	; Two rows, filled across, give each choice the room of its text.
	D GADGET("SIZE","RADIO","24,140","270,52","Si&ze","ROWCOL","ROW,2,H") D EVENTS("SIZE","SELECT")
	F C="Small","Medium","Large" S ^$W(W,"G","SIZE","CHOICE",C)=C
	S ^$W(W,"G","SIZE","VALUE")="Medium"
	D GADGET("FRUIT","LIST","330,30","140,120","&Fruit") D EVENTS("FRUIT","SELECT,DBLCLICK")
	F C="Apple","Banana","Cherry","Date","Elderberry","Fig","Grape","Kiwi" S ^$W(W,"G","FRUIT","CHOICE",C)=C
	D GADGET("COLOUR","LISTBUTTON","490,30","130,120","&Colour") D EVENTS("COLOUR","SELECT")
	F C="Red","Green","Blue" S ^$W(W,"G","COLOUR","CHOICE",C)=C
	S ^$W(W,"G","COLOUR","VALUE")="Red"
	D GADGET("CITY","LISTENTRY","490,90","130,110","C&ity") D EVENTS("CITY","SELECT,CHANGE")
	F C="Berlin","Lisbon","Oslo","Rome" S ^$W(W,"G","CITY","CHOICE",C)=C
	D GADGET("TOWN","ZLISTCOMBO","330,180","140,26","&Town") D EVENTS("TOWN","SELECT,CHANGE")
	F C="Alpha","Beta","Gamma" S ^$W(W,"G","TOWN","CHOICE",C)=C
	D GADGET("BIG","LONGLIST","10,245","300,170","&Long list: 100,000 rows") D EVENTS("BIG","SELECT")
	S ^$W(W,"G","BIG","SCROLLRANGE")="1,100000"
	F G="GOTOP","GOUP","GOUPBIG","GODOWN","GODOWNBIG","GOBOTTOM" S ^$W(W,"G","BIG","EVENT",G)="D GO^%zvkform"
	D LOAD(1)
	D GADGET("INFO","SYMBOL","340,250","","") S ^$W(W,"G","INFO","RESOURCE")="M,INFO"
	D GADGET("HINT","LABEL","390,258","230,20","Every event shows below.")
	D GADGET("STATUS","LABEL","10,430","460,22","Ready","FRAMED",1)
	D GADGET("OK","BUTTON","490,425","65,30","&OK") S ^$W(W,"G","OK","EVENT","SELECT")="D END^%zvkform(""OK"")"
	D GADGET("CANCEL","BUTTON","562,425","70,30","Cancel") S ^$W(W,"G","CANCEL","EVENT","SELECT")="D END^%zvkform(""CANCEL"")"
	S ^$W(W,"DEFBUTTON")="OK",^$W(W,"ZCANCELBUTTON")="CANCEL",^$W(W,"NEXTG")="NAME"
	S G="NAME" F C="PASS","NEWS","SIZE","FRUIT","COLOUR","CITY","TOWN","BIG","OK","CANCEL" S ^$W(W,"G",G,"NEXTG")=C,G=C
	ESTART
	Q
GADGET(G,T,P,S,TI,A,V)	;a gadget of type T at P (sized S unless empty), titled TI
	; A, when given, is an attribute that takes its value V as the gadget
	; is made (ROWCOL and FRAMED count only then).
	S ^$W(W,"G",G,"TYPE")=T,^$W(W,"G",G,"POS")=P,^$W(W,"G",G,$S($G(A)'="":A,1:"POS"))=$S($G(A)'="":V,1:P)
	S:S'="" ^$W(W,"G",G,"SIZE")=S
	S:$G(TI)'="" ^$W(W,"G",G,"TITLE")=TI
	Q
EVENTS(G,L)	;the events in the comma list L of gadget G shown
	N I
	F I=1:1:$L(L,",") S ^$W(W,"G",G,"EVENT",$P(L,",",I))=E
	Q
EV	;an event of a gadget: shown in the status line, and kept in %FORM
	N T
	S T=^$EVENT("TYPE")_" "_$P($G(^$EVENT("ELEMENT")),",",2)
	S %FORM=%FORM_T_";",^$W("FORM","G","STATUS","TITLE")=T
	Q
GO	;the long list asks for other rows: load the page it moves to
	N T,TOP
	S T=^$EVENT("TYPE"),TOP=+$G(^$W("FORM","G","BIG","TOPSHOW"),1)
	; The bottom: the last page, shown from its last row (the list puts
	; that row at its bottom, as far down as it scrolls).
	I T="GOBOTTOM" D LOAD(100000-19,100000),EV Q
	S TOP=$S(T="GOTOP":1,T="GOUP":TOP-1,T="GOUPBIG":TOP-20,T="GODOWN":TOP+1,1:TOP+20)
	D LOAD(TOP),EV
	Q
LOAD(TOP,SHOW)	;rows TOP to TOP+19 of the 100,000 (clipped to the list), shown from SHOW (TOP)
	N I
	S:TOP>(100000-19) TOP=100000-19 S:TOP<1 TOP=1
	K ^$W("FORM","G","BIG","CHOICE")
	F I=TOP:1:TOP+19 S ^$W("FORM","G","BIG","CHOICE",I)="Row "_I
	S ^$W("FORM","G","BIG","TOPSHOW")=$G(SHOW,TOP),^$W("FORM","G","BIG","SCROLLPOS")=$G(SHOW,TOP)
	Q
END(HOW)	;OK, Cancel or the window closed: keep the values, close, stop
	N G
	F G="NAME","PASS","NEWS","SIZE","COLOUR","CITY","TOWN" S %FORM(G)=$G(^$W("FORM","G",G,"VALUE"))
	S %FORM("FRUIT")=$O(^$W("FORM","G","FRUIT","VALUE",""))
	S %FORM("TOP")=$G(^$W("FORM","G","BIG","TOPSHOW"))
	S %FORM("END")=HOW
	K ^$W("FORM")
	ESTOP
	Q
