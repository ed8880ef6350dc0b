%zvkvals	;a sample form of value gadgets and a drawing
	;
	; D ^%zvkvals opens the window "VALUES" with a scroll bar, a number
	; field, a date field, a document and a drawing.  The drawing shows a
	; bar as long as the scroll bar's value and a row of dots as many as the
	; number's, redrawn as they change.  Each event shows in the status line
	; and is added to the local %VALUES ("TYPE gadget" texts, each ended by
	; ";").  OK, Cancel or closing the window ends the form; the values the
	; user left are then in %VALUES("LEVEL"), %VALUES("COUNT"),
	; %VALUES("WHEN") and %VALUES("NOTES"), and how it ended in
	; %VALUES("END") (OK or CANCEL).  The gadgets are made as %zvkform makes
	; its own (GADGET and EVENTS there, with W and E of this form).
	N W,E,C,G
	S W="VALUES",E="D EV^%zvkvals" K %VALUES S %VALUES=""
	K ^$W(W)
	S ^$W(W,"TITLE")="Values and a drawing",^$W(W,"UNITS")="PIXEL",^$W(W,"SIZE")="620,400",^$W(W,"POS")="80,80"
	S ^$W(W,"EVENT","CLOSE")="D END^%zvkvals(""CANCEL"")"
	D GADGET^%zvkform("LEVEL","SCROLL","90,20","200,20","&Level:") S ^$W(W,"G","LEVEL","TPOS")="LEFT",^$W(W,"G","LEVEL","SCROLLDIR")="H"
	S ^$W(W,"G","LEVEL","SCROLLRANGE")="0,100",^$W(W,"G","LEVEL","SCROLLBY")="1,10",^$W(W,"G","LEVEL","VALUE")=40
	S ^$W(W,"G","LEVEL","EVENT","SELECT")="D LEVEL^%zvkvals"
	D GADGET^%zvkform("COUNT","ZNUM","90,55","80,24","&Count:") S ^$W(W,"G","COUNT","TPOS")="LEFT"
	S ^$W(W,"G","COUNT","SCROLLRANGE")="0,12",^$W(W,"G","COUNT","SCROLLBY")=1,^$W(W,"G","COUNT","VALUE")=3
	S ^$W(W,"G","COUNT","EVENT","SELECT")="D COUNT^%zvkvals",^$W(W,"G","COUNT","EVENT","CHANGE")="D COUNT^%zvkvals"
	D GADGET^%zvkform("WHEN","ZDATE","90,90","","&Date:") S ^$W(W,"G","WHEN","TPOS")="LEFT" D EVENTS^%zvkform("WHEN","SELECT")
	; The month by name, the day and the whole year, whatever the host's
	; short date says.
	S ^$W(W,"G","WHEN","ZDATEFORMAT")="[O]-[D]-[Y]"
	D GADGET^%zvkform("NOTES","DOCUMENT","10,150","280,170","&Notes") D EVENTS^%zvkform("NOTES","CHANGE")
	S ^$W(W,"G","NOTES","VALUE")="Type notes here."_$C(10)_"Enter starts a new line."
	D GADGET^%zvkform("PIC","GENERIC","310,20","290,300","")
	D DRAW
	D GADGET^%zvkform("STATUS","LABEL","10,345","400,22","Ready","FRAMED",1)
	D GADGET^%zvkform("OK","BUTTON","450,340","70,30","&OK") S ^$W(W,"G","OK","EVENT","SELECT")="D END^%zvkvals(""OK"")"
	D GADGET^%zvkform("CANCEL","BUTTON","530,340","70,30","Cancel") S ^$W(W,"G","CANCEL","EVENT","SELECT")="D END^%zvkvals(""CANCEL"")"
	S ^$W(W,"DEFBUTTON")="OK",^$W(W,"ZCANCELBUTTON")="CANCEL",^$W(W,"NEXTG")="LEVEL"
	S C="LEVEL" F G="COUNT","WHEN","NOTES","OK","CANCEL" S ^$W(W,"G",C,"NEXTG")=G,C=G
	ESTART
	Q
EV	;an event of a gadget: shown in the status line, and kept in %VALUES
	N T
	S T=^$EVENT("TYPE")_" "_$P($G(^$EVENT("ELEMENT")),",",2)
	S %VALUES=%VALUES_T_";",^$W("VALUES","G","STATUS","TITLE")=T
	Q
DRAW	;the drawing: a frame, a title, the level's bar and the count's dots
	K ^$W("VALUES","G","PIC","DRAW")
	D CMD(1,"FCOLOR,0,0,32768"),CMD(2,"PENSIZE,2"),CMD(3,"BOX,5,5,285,295")
	D CMD(4,"DRAWTEXT,15,15,Level"),CMD(5,"DRAWTEXT,15,95,Count")
	D CMD(6,"FCOLOR,0,0,0"),CMD(7,"BOX,15,40,275,70")
	D CMD(8,"FILLPAT,SOLID"),CMD(9,"FCOLOR,0,40000,0")
	D LEVEL,COUNT
	Q
CMD(K,C)	;command K of the drawing
	S ^$W("VALUES","G","PIC","DRAW",K)=C
	Q
LEVEL	;the bar follows the scroll bar's value (command 10 alone changes)
	N V S V=+$G(^$W("VALUES","G","LEVEL","VALUE"))
	D CMD(10,"BOX,15,40,"_(15+(V*26/10\1))_",70")
	D:$D(^$EVENT("TYPE")) EV
	Q
COUNT	;a dot for each of the count (commands 20 on; the old dots go)
	N N,I S N=+$G(^$W("VALUES","G","COUNT","VALUE"))
	S I=19 F  S I=$O(^$W("VALUES","G","PIC","DRAW",I)) Q:I=""  K ^$W("VALUES","G","PIC","DRAW",I)
	D CMD(20,"FCOLOR,50000,0,0")
	F I=1:1:N D CMD(20+I,"OVAL,"_(I*22-7)_",120,"_(I*22+9)_",136")
	D:$D(^$EVENT("TYPE")) EV
	Q
END(HOW)	;OK, Cancel or the window closed: keep the values, close, stop
	N G
	F G="LEVEL","COUNT","WHEN","NOTES" S %VALUES(G)=$G(^$W("VALUES","G",G,"VALUE"))
	S %VALUES("END")=HOW
	K ^$W("VALUES")
	ESTOP
	Q
