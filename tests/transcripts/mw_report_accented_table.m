;; volume: 2048
;; classes: shipped
;; A data-bound report of a TABLE gadget with accented texts: the report's
;; formula text functions count and cut characters and change the case of
;; the whole character set (the CSV lists the names selected).  Then every
;; data row is killed: the heading row alone is frozen, and the report
;; prints the headings and no rows.
S ^$WINDOW("W","TITLE")="Accents",^$WINDOW("W","SIZE")="500,400"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
F C=1:1:2 S ^$WINDOW("W","G","T","COL",C)="",^$WINDOW("W","G","T","CHOICE",0,C)=$P("Name,City",",",C)
S ^$WINDOW("W","G","T","ROW",0)="",^$WINDOW("W","G","T","HROWID")=0
S D(1)="Zo"_$C(235)_"^K"_$C(246)_"ln",D(2)="Anna^Bonn",D(3)="Stra"_$C(223)_"e^"_$C(197)_"s"
F I=1:1:3 S ^$WINDOW("W","G","T","ROW",I)="" F C=1:1:2 S ^$WINDOW("W","G","T","CHOICE",I,C)=$P(D(I),"^",C)
S ^$WINDOW("W","G","R","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","R","POS")="350,10"
S R=^$WINDOW("W","G","R")
S R.ReportSource=1,R.GridSource="T",R.Destination=2,R.PrintFileType=4,R.PrintFileName="acc.csv"
S SHOW="S L="""" O 51:(""acc.csv"":""R""::::$C(10)) U 51 F  R X Q:$ZC  S L=L_""|""_$P(X,"","")"
S F(1)="Length({Name}) = 3",F(2)="Length({City}) = 2",F(3)="UpperCase({Name}) = 'ZO"_$C(203)_"'"
S F(4)="UpperCase({Name}) = 'STRASSE'",F(5)="LowerCase({City}) = '"_$C(229)_"s'",F(6)="Left({City},2) = 'K"_$C(246)_"'"
S F(7)="Mid({Name},3,1) = '"_$C(235)_"'",F(8)="Right({Name},2) = '"_$C(223)_"e'",F(9)="Length(Trim(' '+{Name}+' ')) = 3"
F I=1:1:9 S R.SelectionFormula=F(I) W I,":",R.PrintReport(),",",R.RecordsPrinted X SHOW C 51 U 0 W L,!
S R.SelectionFormula=""
;; Every data row killed: the heading row is frozen, no row is printed.
F I=1:1:3 K ^$WINDOW("W","G","T","ROW",I)
W ^$WINDOW("W","G","T","HROWID"),"|",R.PrintReport(),",",R.RecordsRead,",",R.RecordsPrinted X SHOW C 51 U 0 W L,!
K ^$WINDOW("W")
