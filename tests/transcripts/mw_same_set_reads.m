;; A SET command of several arguments applies its changes at its end, and
;; its arguments act left to right: an attribute read after an argument
;; that set it reads the new value, also where the read asks the gadget
;; or window on the screen (a field's text, a radio set's or list
;; button's choice, a place and size). Each row below sets and reads in
;; one command, then reads again in the next one.
S W="W",^$W(W,"TITLE")="Same",^$W(W,"SIZE")="500,400",^$W(W,"UNITS")="PIXEL"
S ^$W(W,"G","T","TYPE")="TEXT",^$W(W,"G","T","POS")="10,10"
S ^$W(W,"G","D","TYPE")="DOCUMENT",^$W(W,"G","D","POS")="10,40",^$W(W,"G","D","SIZE")="100,50"
S ^$W(W,"G","K","TYPE")="CHECK",^$W(W,"G","K","POS")="10,100",^$W(W,"G","K","TITLE")="k"
S ^$W(W,"G","R","TYPE")="RADIO",^$W(W,"G","R","POS")="10,130",^$W(W,"G","R","CHOICE","a")="A",^$W(W,"G","R","CHOICE","b")="B"
S ^$W(W,"G","LB","TYPE")="LISTBUTTON",^$W(W,"G","LB","POS")="200,10",^$W(W,"G","LB","CHOICE","a")="A",^$W(W,"G","LB","CHOICE","b")="B"
S ^$W(W,"G","LE","TYPE")="LISTENTRY",^$W(W,"G","LE","POS")="200,40",^$W(W,"G","LE","CHOICE","a")="A"
S ^$W(W,"G","Z","TYPE")="ZDATE",^$W(W,"G","Z","POS")="300,300"
;; Set, read in the same command, read in the next: the gadget's VALUE.
F C="T:new","D:doc","K:1","R:b","LB:b","LE:typed","Z:01/03/2000" S G=$P(C,":"),^$W(W,"G",G,"VALUE")=$P(C,":",2),A=^$W(W,"G",G,"VALUE") W G," ",A," ",^$W(W,"G",G,"VALUE"),!
;; Two SETs of one attribute in one command: each read sees the one
;; before it.
S ^$W(W,"G","T","VALUE")="x",A=^$W(W,"G","T","VALUE"),^$W(W,"G","T","VALUE")="y",B=^$W(W,"G","T","VALUE") W A," ",B," ",^$W(W,"G","T","VALUE"),!
S ^$W(W,"G","D","VALUE")="page",A=^$W(W,"G","D","VALUE") W A," ",^$W(W,"G","D","VALUE"),!
S ^$W(W,"G","R","VALUE")="a",A=^$W(W,"G","R","VALUE") W A," ",^$W(W,"G","R","VALUE"),!
S ^$W(W,"G","LB","VALUE")="a",A=^$W(W,"G","LB","VALUE") W A," ",^$W(W,"G","LB","VALUE"),!
;; KILL in the command: no choice chosen.
K ^$W(W,"G","R","VALUE") S ^$W(W,"G","R","VALUE")="b" K ^$W(W,"G","R","VALUE") W "[",^$W(W,"G","R","VALUE"),"]",!
S ^$W(W,"G","R","VALUE")="b",A=^$W(W,"G","R","VALUE"),^$W(W,"G","LB","VALUE")="",B=^$W(W,"G","LB","VALUE") W A,"[",B,"] ",^$W(W,"G","R","VALUE"),"[",^$W(W,"G","LB","VALUE"),"]",!
;; A choice made later in the same command: the apply finds it.
S ^$W(W,"G","R","VALUE")="c",A=^$W(W,"G","R","VALUE"),^$W(W,"G","R","CHOICE","c")="C" W A," ",^$W(W,"G","R","VALUE"),!
;; A value that names no choice reads as given, and the command ends with
;; the apply's error; the choice before stays.
S ^$W(W,"G","LB","VALUE")="b"
S ^$W(W,"G","LB","VALUE")="zz",A=^$W(W,"G","LB","VALUE") W "not here",!
W A," ",^$W(W,"G","LB","VALUE"),!
;; Place and size of a gadget and of its window.
S ^$W(W,"G","T","POS")="20,20",A=^$W(W,"G","T","POS"),^$W(W,"G","T","SIZE")="90,30",B=^$W(W,"G","T","SIZE") W A," ",B," ",^$W(W,"G","T","POS")," ",^$W(W,"G","T","SIZE"),!
S ^$W(W,"POS")="40,40",A=^$W(W,"POS"),^$W(W,"SIZE")="450,350",B=^$W(W,"SIZE") W A," ",B," ",^$W(W,"POS")," ",^$W(W,"SIZE"),!
;; The field's selection, and a read with no SET before it: the screen's.
S ^$W(W,"G","T","VALUE")="Hello",^$W(W,"G","T","INSELECT")="1,3",A=^$W(W,"G","T","INSELECT") W A," ",^$W(W,"G","T","INSELECT")," ",^$W(W,"G","T","SELECTVAL"),!
S A=^$W(W,"G","T","VALUE"),^$W(W,"G","K","VALUE")=0,B=^$W(W,"G","T","POS") W A," ",B,!
;; A window made in the command: what it is given counts, its gadget
;; reads what the command gave it.
S ^$W("N","TITLE")="N",^$W("N","G","T","TYPE")="TEXT",^$W("N","G","T","VALUE")="v",A=^$W("N","G","T","VALUE"),^$W("N","G","T","POS")="1,1" W A," ",^$W("N","G","T","VALUE"),!
;; A selection given in the command: INSELECT and SELECTVAL read it as the
;; field will hold it (held to the text, from its start), of the text the
;; command gave; a masked field gives its text to nobody.
S ^$W(W,"G","T","VALUE")="Hello",^$W(W,"G","T","INSELECT")="4,-3",A=^$W(W,"G","T","INSELECT"),B=^$W(W,"G","T","SELECTVAL") W A," ",B," ",^$W(W,"G","T","INSELECT")," ",^$W(W,"G","T","SELECTVAL"),!
S ^$W(W,"G","T","VALUE")="Hi",^$W(W,"G","T","INSELECT")="1,9",A=^$W(W,"G","T","INSELECT"),B=^$W(W,"G","T","SELECTVAL") W A," ",B," ",^$W(W,"G","T","INSELECT")," ",^$W(W,"G","T","SELECTVAL"),!
S ^$W(W,"G","T","ZPASSWORDCHAR")="*",^$W(W,"G","T","INSELECT")="0,2",A=^$W(W,"G","T","INSELECT"),B=^$W(W,"G","T","SELECTVAL") W A,"[",B,"] ",^$W(W,"G","T","INSELECT"),"[",^$W(W,"G","T","SELECTVAL"),"]",!
;; A scroll bar's and a number field's VALUE read as the apply holds them
;; to the range (a scroll bar's snapped to its steps), in the command too.
S ^$W(W,"G","S","TYPE")="SCROLL",^$W(W,"G","S","POS")="300,200",^$W(W,"G","S","SCROLLRANGE")="0,100",^$W(W,"G","S","VALUE")=400,A=^$W(W,"G","S","VALUE") W A," ",^$W(W,"G","S","VALUE"),!
S ^$W(W,"G","S","VALUE")=40,A=^$W(W,"G","S","VALUE"),^$W(W,"G","S","SCROLLRANGE")="50,60",B=^$W(W,"G","S","VALUE") W A," ",B," ",^$W(W,"G","S","VALUE"),!
S ^$W(W,"G","N","TYPE")="ZNUM",^$W(W,"G","N","POS")="300,250",^$W(W,"G","N","SCROLLRANGE")="0,100",^$W(W,"G","N","VALUE")=250,A=^$W(W,"G","N","VALUE") W A," ",^$W(W,"G","N","VALUE"),!
S ^$W(W,"G","N","VALUE")=7,A=^$W(W,"G","N","VALUE"),^$W(W,"G","N","VALUE")=-3,B=^$W(W,"G","N","VALUE") W A," ",B," ",^$W(W,"G","N","VALUE"),!
