;; volume: 2048
;; classes: shipped
;; Every export type the report control offers, printed from M with
;; PrintReport: rows of a global with accented names in a TABLE gadget,
;; whose grid a CUSTOM gadget's report control (ReportSource 1) prints to a
;; file of each type in the folder D (run_report_exports puts its folder in
;; place of @DIR@ and reads every file with the tool a user would).  The
;; types the engine does not write are refused with 20521.
S D="@DIR@/"
S ^PEOPLE(1)="Zo"_$C(235)_"^15^Krak"_$C(243)_"w"
S ^PEOPLE(2)="Ann^30^Oslo"
S ^PEOPLE(3)=$C(216)_"yvind^45^Troms"_$C(248)
S ^PEOPLE(4)="Jos"_$C(233)_" ""Q""^60^S"_$C(227)_"o Paulo, SP"
S ^$WINDOW("W","TITLE")="Report",^$WINDOW("W","SIZE")="500,400"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
S ^$WINDOW("W","G","T","COLWIDTH")="14,CHAR"
F C=1:1:3 S ^$WINDOW("W","G","T","COL",C)="",^$WINDOW("W","G","T","CHOICE",0,C)=$P("Name,Score,City",",",C)
S ^$WINDOW("W","G","T","ROW",0)=""
S I="" F  S I=$O(^PEOPLE(I)) Q:I=""  S ^$WINDOW("W","G","T","ROW",I)="" F C=1:1:3 S ^$WINDOW("W","G","T","CHOICE",I,C)=$P(^PEOPLE(I),"^",C)
S ^$WINDOW("W","G","T","HROWID")=0
S ^$WINDOW("W","G","R","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","R","POS")="350,10"
S R=^$WINDOW("W","G","R")
S R.ReportSource=1,R.GridSource="T",R.BoundReportHeading="People "_$C(233)_"t"_$C(233),R.BoundReportFooter=1,R.Destination=2
;; Each offered type to a file named for its value.
F T=0:1:11,13,15,17,19:1:22,24,25 S R.PrintFileType=T,R.PrintFileName=D_"t"_T W T,":",R.PrintReport(),",",R.RecordsPrinted," "
W !
;; The definition file of type 7 is a report the engine opens.
S R.ReportSource=0,R.ReportFileName=D_"t7" W R.GetNSubreports(),!
S R.ReportSource=1
;; The types it does not write: WK3 and ODBC, and a value naming no format.
S R.PrintFileODBCTable="People"
F T=12,23,14 S R.PrintFileType=T,R.PrintFileName=D_"no"_T W T,":",R.PrintReport(),",",R.LastErrorString,!
K ^$WINDOW("W")
