;; volume: 2048
;; classes: shipped
;; The report control made from M by its ProgID, outside any container
;; (run mode): defaults, puts and reads by name, an array property by
;; index, the errors M sees for a bad index and a write-only read, and a
;; print that reports its error in its result and in LastErrorString.
S R=$CREATEOBJECT("Lumvale.LumvaleReport")
W R.WindowLeft,",",R.WindowTop,",",R.WindowWidth,",",R.WindowHeight,",",R.PrintFileLinesPerPage,",",R.Status,!
S R.CopiesToPrinter=0,R.WindowTitle="Sales" W R.CopiesToPrinter,",",R.PrinterCopies,",",R.WindowTitle,!
S R.Formulas(3)="{a}+1",R.Formulas(1)="{b}" W R.Formulas(1),"|",R.Formulas(2),"|",R.Formulas(3),!
S X=R.Formulas(-1)
S X=R.Action
S R.ReportFileName="sales.rpt",R.Destination=7 W R.PrintReport(),",",R.LastErrorNumber,",",R.LastErrorString,!
S R.Connect="dsn=x",R.LogonInfo(0)="uid=me"
W R.LastErrorNumber,",",R.LogonInfo(0),"|",!
