;; volume: 2048
;; classes: shipped
;; A report file of a data-bound report, from M: a TABLE gadget's report
;; exported as a report file (PrintFileType 7) is its definition; printed
;; again from that file (ReportSource 0) by a second report control, which
;; finds the table by GridSource, it gives the same rows as the
;; data-bound print.  A column of M numbers is a number column (a
;; selection compares numbers, a sort orders them as numbers), and each
;; column is as wide as its heading and widest value (the table's default
;; widths are narrower).
S ^$WINDOW("W","TITLE")="Saved",^$WINDOW("W","SIZE")="500,400"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
F C=1:1:3 S ^$WINDOW("W","G","T","COL",C)="",^$WINDOW("W","G","T","CHOICE",0,C)=$P("Person,Score,City",",",C)
S ^$WINDOW("W","G","T","ROW",0)="",^$WINDOW("W","G","T","HROWID")=0
S ROWS="Person number 1994^-3^Oslo;Bo^10^Rome;Cy^100^Lima;Di^5^;Ed^9^Nice;Flo^.5^Bern"
F I=1:1:6 S ^$WINDOW("W","G","T","ROW",I)="" F C=1:1:3 S ^$WINDOW("W","G","T","CHOICE",I,C)=$P($P(ROWS,";",I),"^",C)
S SHOW="O 51:(F:""R""::::$C(10)) U 51 F  R L Q:$ZC  U 0 W L,! U 51"
S ^$WINDOW("W","G","R","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","R","POS")="350,10"
S ^$WINDOW("W","G","S","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","S","POS")="350,60"
S R=^$WINDOW("W","G","R"),S=^$WINDOW("W","G","S")
S R.ReportSource=1,R.GridSource="T",R.BoundReportHeading="Saved people",R.Destination=2
;; The data-bound report's definition, written as a report file.
S R.PrintFileType=7,R.PrintFileName="saved_people.rpt"
W R.PrintReport(),",",R.LastErrorNumber,! O 51:("saved_people.rpt":"R"):0 W $T,! C 51
;; Without a file name: the engine's message, and no job runs.
S R.PrintFileName="" W R.PrintReport(),",",R.LastErrorString,!
;; Its rows printed as a data-bound report.
S R.PrintFileType=4,R.PrintFileName="saved_bound.csv" W R.PrintReport(),",",R.RecordsRead,!
;; The saved file printed by another report control.
S S.ReportSource=0,S.ReportFileName="saved_people.rpt",S.GridSource="t"
S S.Destination=2,S.PrintFileType=4,S.PrintFileName="saved_file.csv"
W S.PrintReport(),",",S.LastErrorNumber,",",S.RecordsRead,!
S F="saved_file.csv" X SHOW C 51
S LOAD="O 51:(F:""R""::::$C(10)) U 51 F I=1:1 R L Q:$ZC  S A(F,I)=L"
K A F F="saved_bound.csv","saved_file.csv" X LOAD U 0 C 51
S SAME=1,I="" F  S I=$O(A("saved_bound.csv",I)) Q:I=""  I $G(A("saved_file.csv",I))'=A("saved_bound.csv",I) S SAME=0
W "same rows: ",SAME,",",$O(A("saved_file.csv",""),-1),!
;; A control that finds no grid to take the rows from prints none.
S ^$WINDOW("W","G","Q","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","Q","POS")="350,110"
S Q=^$WINDOW("W","G","Q"),Q.ReportFileName="saved_people.rpt",Q.GridSource="Nothing"
S Q.Destination=2,Q.PrintFileType=4,Q.PrintFileName="saved_none.csv" W Q.PrintReport(),",",Q.LastErrorString,!
;; Score compares and sorts as a number.
S R.ReportSource=1,R.GridSource="T",R.PrintFileName="saved_sel.csv"
S R.SelectionFormula="{Score} > 4",R.SortFields(0)="+{Bound Control.Score}"
W R.PrintReport(),",",R.LastErrorString,! S F="saved_sel.csv" X SHOW C 51
;; The same from the saved file.
S S.GridSource="T",S.SelectionFormula="{Score} > 4",S.SortFields(0)="-{Score}"
W S.PrintReport(),",",S.LastErrorString,! S F="saved_file.csv" X SHOW C 51
;; As text: every value whole in its column.
S R.SelectionFormula="",R.SortFields(0)="",R.PrintFileType=2,R.PrintFileName="saved_text.txt"
W R.PrintReport(),! S F="saved_text.txt",N=0 O 51:(F:"R"::::$C(10)) U 51 F  R L Q:$ZC  I L["Person number 1994" S N=N+1
U 0 C 51 W "whole: ",N,!
K ^$WINDOW("W")
