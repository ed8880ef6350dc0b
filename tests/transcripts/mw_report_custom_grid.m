;; volume: 2048
;; classes: shipped
;; A report control finds its grid by the Name of the grid's extended
;; control when grid controls are hosted by CUSTOM gadgets: two grids on
;; one window, GridSource naming one of them ("window,G,gadget", without
;; regard to case) prints that one's rows to a CSV file, read back here.
S ^$WINDOW("W","TITLE")="Grids",^$WINDOW("W","SIZE")="600,400"
S ^$WINDOW("W","G","A","TYPE")="CUSTOM,M.Grid",^$WINDOW("W","G","A","POS")="10,10",^$WINDOW("W","G","A","SIZE")="250,150"
S ^$WINDOW("W","G","B","TYPE")="CUSTOM,M.Grid",^$WINDOW("W","G","B","POS")="10,200",^$WINDOW("W","G","B","SIZE")="250,150"
S A=^$WINDOW("W","G","A"),B=^$WINDOW("W","G","B")
;; Each grid its own column headings in its fixed row and two rows.
S A.Rows=3,A.Cols=2,A.FixedCols=0,B.Rows=3,B.Cols=2,B.FixedCols=0
F I=0:1:2 F C=0:1:1 S A.Row=I,A.Col=C,A.Text=$P($P("Fruit,Count;Apple,3;Pear,5",";",I+1),",",C+1)
F I=0:1:2 F C=0:1:1 S B.Row=I,B.Col=C,B.Text=$P($P("Town,People;Oslo,700;Rome,2800",";",I+1),",",C+1)
S SHOW="O 51:(""grid.csv"":""R""::::$C(10)) U 51 F  R L Q:$ZC  U 0 W L,! U 51"
S ^$WINDOW("W","G","R","TYPE")="CUSTOM,Lumvale.LumvaleReport",^$WINDOW("W","G","R","POS")="300,10"
S R=^$WINDOW("W","G","R")
S R.ReportSource=1,R.Destination=2,R.PrintFileType=4,R.PrintFileName="grid.csv"
;; The second grid by its name.
S R.GridSource="W,G,B" W R.PrintReport(),",",R.RecordsRead,! X SHOW C 51
;; The first, named in another case.
S R.GridSource="w,g,a" W R.PrintReport(),",",R.RecordsRead,! X SHOW C 51
;; The gadget's name alone is not a grid's Name.
S R.GridSource="B" W R.PrintReport(),",",R.LastErrorString,!
K ^$WINDOW("W")
