;; volume: 1024
;; XECUTE of literal texts run again and again: the same text gives the
;; same results, a new line or a saved routine with another text in the
;; same place runs that text, and an error in a text is raised every time.
F I=1:1:3 X "W I*10,"" """
F I=1:1:3 X "W I+100,"" """
F I=1:1:3 X "W ""="",I":I'=2
F I=1:1:2 X "S A(I)=I W $D(A(I))" W !
ZL
LT	;literal texts
	F I=1:1:2 X "W ""first "",I,"" """
	Q
E	N $ET S $ET="W $P($ZE,"">""),""> "" S $EC="""" Q" X "W I,"
	Q

ZS LT
D ^LT W !
F I=1:1:3 D E^LT
W !
ZL
LT	;literal texts
	F I=1:1:2 X "W ""second "",I,"" """
	Q

ZS LT
D ^LT W !
W "alive",!
