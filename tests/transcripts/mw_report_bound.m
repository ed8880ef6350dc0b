;; volume: 2048
;; classes: shipped
;; A data-bound report from M: rows of a global put into a TABLE gadget,
;; whose grid a CUSTOM gadget's report control (ReportSource 1, GridSource
;; naming the table) prints through the bound-data link: to a CSV file,
;; read back here line by line, and to the PDF printer (the PDF's text is
;; checked by run_report_pdf).
F I=1:1:6 S ^PEOPLE(I)=$P("Ann,Bo,Cy,Di,Ed,Flo",",",I)_"^"_(I*15)_"^"_$P("Oslo,Rome,Lima,Kyiv,Nice,Bern",",",I)
S ^$WINDOW("W","TITLE")="Report",^$WINDOW("W","SIZE")="500,400"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
;; The grid's column widths on the screen; the report fits its columns
;; to their headings and values whatever they are.
S ^$WINDOW("W","G","T","COLWIDTH")="12,CHAR"
F C=1:1:3 S ^$WINDOW("W","G","T","COL",C)="",^$WINDOW("W","G","T","CHOICE",0,C)=$P("Name,Score,City",",",C)
S ^$WINDOW("W","G","T","ROW",0)=""
S I="" F  S I=$O(^PEOPLE(I)) Q:I=""  S ^$WINDOW("W","G","T","ROW",I)="" F C=1:1:3 S ^$WINDOW("W","G","T","CHOICE",I,C)=$P(^PEOPLE(I),"^",C)
;; Row 0 holds the column headings: it is frozen as the table's header.
S ^$WINDOW("W","G","T","HROWID")=0
S ^$WINDOW("W","G","R","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","R","POS")="350,10"
S R=^$WINDOW("W","G","R")
S R.ReportSource=1,R.GridSource="T",R.BoundReportHeading="People of the global",R.BoundReportFooter=1
;; To a CSV file.
S R.Destination=2,R.PrintFileType=4,R.PrintFileName="people.csv"
W R.PrintReport(),",",R.LastErrorNumber,",",R.RecordsRead,",",R.ReportFileName,"|",!
O 51:("people.csv":"R"::::$C(10)) U 51 F  R L Q:$ZC  U 0 W L,! U 51
C 51
;; To the PDF printer, in the print folder.
S R.Destination=1,R.ReportTitle="people"
W R.PrintReport(),",",R.LastErrorNumber,",",R.RecordsPrinted,!
;; GridSource is a gadget's name, found without regard to case; another
;; name finds no grid.
S R.GridSource="t",R.Destination=2 W R.PrintReport(),",",R.RecordsRead,!
S R.GridSource="Nothing" W R.PrintReport(),",",R.LastErrorString,!
K ^$WINDOW("W")
