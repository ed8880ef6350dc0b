;; The ZWINPRINT controls of a printer and their status texts ($DEVICE):
;; "0" done, "0,answer" for a query (read once), "1,code,message" failed.
;; The settings accumulate from row to row.
ZL
T(c) N s O 3 U 3 X "W "_c S s=$DEVICE U 0 W c," -> ",s,! Q
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

F c="/SETUNITS(5)","/GETUNITS","/SETUNITS(3)","/GETUNITS","/SETUNITS(""abc"")","/SETUNITS","/SETUNITS(1,2)","/CUP(1,1)","/CUP","/ZXYMODE" D T(c)
F c="/SETPRINTER(""NOSUCH"")","/GETPRINTER","/SETPRINTER(""pdf"")","/GETPRINTER","/SETPRINTER($J(1,33))","/SETDOCUMENT($J(1,64))" D T(c)
F c="/SETORIENTATION(3)","/SETORIENTATION(2)","/GETORIENTATION","/GETFORM","/SETFORM(""Letter"")","/GETFORM" D T(c)
F c="/SETFONTBOLD","/GETFONTSTYLE","/SETFONTSTYLE(2,1,1,0)","/GETFONTSTYLE","/SETFONTSTYLE(0,2,0,1)","/GETFONTSTYLE","/SETFONTSTYLE(3)","/SETFONTITALIC(0)","/SETFONTUNDERLIN(7)","/GETFONTSTYLE" D T(c)
F c="/GETFONTPITCH","/GETFONTNAME","/GETFONTSIZE","/SETFONTSIZE(12)","/GETFONTSIZE","/SETFONTSIZE(-1)","/SETFONTNAME(""DejaVu Serif"")","/GETFONTPITCH","/GETFONTNAME","/SETFONTNAME(""No Such Font"")","/GETFONTNAME","/SETFONTNAME(""DejaVu Sans Mono"",256)","/SETFONTNAME(""DejaVu Sans Mono"")","/GETFONTNAME" D T(c)
F c="/SETLINESPACING(1.5,1)","/SETUNITS(1)","/GETLINESPACING","/SETLINESPACING(2)","/GETLINESPACING","/SETLINESPACING(1.05)","/GETLINESPACING","/SETLINESPACING(1.555,1)","/SETLINESPACING(-1,1)","/SETLINESPACING(50,5)","/SETLINESPACING(100,2)","/SETUNITS(2)","/GETLINESPACING" D T(c)
F c="/SETCOLOR(1,2)","/SETCOLOR(10,20,30)","/GETCOLOR","/SETCOLOR(256,0,0)","/SETCOLOR(2)","/CHOOSECOLOR(1)","/CHOOSECOLOR(1,2,3)","/GETCOLOR" D T(c)
;; Margins and units: 1 inch is 300 device units, 100 hundredths, 25 mm.
F u=2,3,4 D T("/SETUNITS("_u_"),/SETLEFTMARGIN(100,3),/GETLEFTMARGIN")
F c="/GETRIGHTMARGIN","/SETBOTTOMMARGIN(1,4,2)","/SETBOTTOMMARGIN(10,4,0)","/GETBOTTOMMARGIN","/SETTOPMARGIN(-5)","/GETTEXTSIZE(""abcd"")" D T(c)
;; A query answer is read once; an earlier failure stays until a control
;; clears it.
O 3 U 3 W /SETUNITS(1),/GETUNITS S a=$DEVICE,b=$DEVICE W /SETUNITS(9),/GETUNITS S c=$DEVICE W /SETUNITS(1) S d=$DEVICE U 0 W a," ",b," ",c," ",d,!
;; Positions: $X and $Y place the text by columns and lines; GETPOSITION
;; answers from the margins, SETPOSITION moves there.
O 3 U 3 W /SETUNITS(2),/SETPOSITION(120,300),/GETPOSITION S a=$DEVICE W /SETPOSITION(-5,-5),/GETPOSITION S b=$DEVICE S $X=5 W /SETUNITS(1),/GETPOSITION S c=$DEVICE U 0 W a," ",b," ",c,!
;; A taller font at the start of a line moves that line down by the growth
;; of its ascent (37 units here; lines are 100 units apart).
O 3 U 3 W /SETUNITS(2),"a",!,/GETPOSITION S a=$DEVICE W /SETFONTSIZE(20),/GETPOSITION S b=$DEVICE W "b",!,/GETPOSITION S c=$DEVICE U 0 W a," ",b," ",c,!
C 3
;; The print-setup dialog answers with the settings given.
F c="/CHOOSEPRINTER(""NOSUCH"")","/GETPRINTER","/CHOOSEPRINTER(""PDF"",""Legal"",2)","/GETFORM","/GETORIENTATION","/CHOOSEPRINTER("""","""",3)","/CHOOSEFONT(""DejaVu Serif"",14,1,0,0,0)","/GETFONTNAME","/GETFONTSIZE","/GETFONTSTYLE","/CHOOSEFONT("""",10,5)" D T(c)
C 3:"D"
;; A raw printer takes only the printer and document controls.
O 3:(::::8388608) U 3 W "x",/SETFONT S a=$DEVICE W /GETPRINTER S b=$DEVICE C 3:"D" W a," ",b,!
;; Not a printer: the console in the printer space does not do the controls;
;; a printer in the X3.64 space does not do terminal controls.
U 0::"ZWINPRINT" W /SETUNITS(1) S a=$DEVICE U 0::"" O 3 U 3::"X3.64-1979" W /CUP(1,1) S b=$DEVICE C 3 W a," ",b,!
;; Errors: READ of a printer, names beyond their fields at OPEN.
F c="O 3 U 3 R x","O 3:(:$J(1,33))","O 3:(::$J(1,64))","O 3:(:::$J(1,33))","O 3:(:$J(1,32)) U 3 S d=$DEVICE C 3 U 0 W d" D TRY(c)
