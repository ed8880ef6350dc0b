;; volume: 2048
;; The TABLE gadget on the headless back end, shown by the grid control
;; (registered from beside the program at first use): ROW and COL items
;; with CHOICE cells; the default COLWIDTH and ROWHEIGHT in the element's
;; units and a row's and a column's own size as the grid has it; a
;; ZSELRANGE of all four ends at once read back whole, VALUE counting the
;; selected cells that hold text; TOPSHOW scrolled to and read from the
;; grid; KILL of a row takes its cells and resets the selection; a face the
;; grid does not have reads back as the grid's; FRAMED counts at creation.
S ^$WINDOW("W","TITLE")="Tables",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
W $D(^$WINDOW("W","G","T"))," ",^$WINDOW("W","G","T","FRAMED")," ",^$WINDOW("W","G","T","GRID"),!
F R="c","a","b" S ^$WINDOW("W","G","T","ROW",R)=""
F C="y","x" S ^$WINDOW("W","G","T","COL",C)=""
S ^$WINDOW("W","G","T","CHOICE","a","x")="ax",^$WINDOW("W","G","T","CHOICE","b","y")="by",^$WINDOW("W","G","T","CHOICE","c","x")="cx"
S R="" F  S R=$O(^$WINDOW("W","G","T","ROW",R)) Q:R=""  W R," "
W !,^$WINDOW("W","G","T","CHOICE","b","y"),!
;; Defaults: five characters wide, one high; in pixels after UNITS "PIXEL".
W ^$WINDOW("W","G","T","COLWIDTH")," ",^$WINDOW("W","G","T","ROWHEIGHT"),!
S ^$WINDOW("W","G","T","UNITS")="CHAR"
W ^$WINDOW("W","G","T","COLWIDTH")," ",^$WINDOW("W","G","T","ROWHEIGHT"),!
S ^$WINDOW("W","G","T","UNITS")="PIXEL"
;; A row's and a column's own size, read from the grid.
S ^$WINDOW("W","G","T","ROW","b","ROWHEIGHT")="30",^$WINDOW("W","G","T","COL","y","COLWIDTH")="2,CHAR"
W ^$WINDOW("W","G","T","ROW","b","ROWHEIGHT")," ",^$WINDOW("W","G","T","COL","y","COLWIDTH"),!
;; The selection: the first cell at first, then a range of all four ends.
F K="ZTOPROW","ZBOTTOMROW","ZLEFTCOL","ZRIGHTCOL" W K,"=",^$WINDOW("W","G","T","ZSELRANGE",K)," "
W "VALUE=",^$WINDOW("W","G","T","VALUE"),!
S ^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW")="b",^$WINDOW("W","G","T","ZSELRANGE","ZBOTTOMROW")="c",^$WINDOW("W","G","T","ZSELRANGE","ZLEFTCOL")="x",^$WINDOW("W","G","T","ZSELRANGE","ZRIGHTCOL")="y"
F K="ZTOPROW","ZBOTTOMROW","ZLEFTCOL","ZRIGHTCOL" W K,"=",^$WINDOW("W","G","T","ZSELRANGE",K)," "
W "VALUE=",^$WINDOW("W","G","T","VALUE"),!
;; An end naming no row: error, that end stays.
S ^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW")="zz"
W ^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW"),!
;; Scrolling: TOPSHOW is the grid's first row shown.
F I=10:1:50 S ^$WINDOW("W","G","T","ROW","r"_I)=""
S ^$WINDOW("W","G","T","TOPSHOW")="r30"
W ^$WINDOW("W","G","T","TOPSHOW")," ",^$WINDOW("W","G","T","LEFTSHOW"),!
S ^$WINDOW("W","G","T","TOPSHOW")="a"
W ^$WINDOW("W","G","T","TOPSHOW"),!
;; KILL of a row: its cells go and the selection goes back to the first cell.
K ^$WINDOW("W","G","T","ROW","b")
W $D(^$WINDOW("W","G","T","ROW","b"))," ",$D(^$WINDOW("W","G","T","CHOICE","b","y"))," ",$O(^$WINDOW("W","G","T","ROW","a")),!
F K="ZTOPROW","ZBOTTOMROW","ZLEFTCOL","ZRIGHTCOL" W K,"=",^$WINDOW("W","G","T","ZSELRANGE",K)," "
W "VALUE=",^$WINDOW("W","G","T","VALUE"),!
;; The font as the grid keeps it.
S ^$WINDOW("W","G","T","FFACE")="NoSuchFace",^$WINDOW("W","G","T","FSIZE")=10,^$WINDOW("W","G","T","FSTYLE")="BOLD"
W ^$WINDOW("W","G","T","FFACE")'="NoSuchFace"," ",^$WINDOW("W","G","T","FSIZE")," ",^$WINDOW("W","G","T","FSTYLE"),!
;; FRAMED counts as the table is made only.
S ^$WINDOW("W","G","U","TYPE")="TABLE",^$WINDOW("W","G","U","FRAMED")=0,^$WINDOW("W","G","U","POS")="10,220"
W ^$WINDOW("W","G","U","FRAMED"),!
S ^$WINDOW("W","G","U","FRAMED")=1
W ^$WINDOW("W","G","U","FRAMED"),!
;; A row or column without a size of its own reads the table's, also while
;; the grid shows none of them (rows without columns) and after its own
;; size was killed.
S ^$WINDOW("W","G","V","TYPE")="TABLE",^$WINDOW("W","G","V","POS")="10,260",^$WINDOW("W","G","V","UNITS")="PIXEL"
S ^$WINDOW("W","G","V","ROW","a")="",^$WINDOW("W","G","V","ROWHEIGHT")=20
W ^$WINDOW("W","G","V","ROW","a","ROWHEIGHT"),!
S ^$WINDOW("W","G","V","COL","x")="",^$WINDOW("W","G","V","COL","x","COLWIDTH")=50
W ^$WINDOW("W","G","V","COL","x","COLWIDTH")," ",^$WINDOW("W","G","V","ROW","a","ROWHEIGHT"),!
K ^$WINDOW("W","G","V","COL","x","COLWIDTH")
W ^$WINDOW("W","G","V","COL","x","COLWIDTH"),!
S ^$WINDOW("W","G","V","COL","y")=""
K ^$WINDOW("W","G","V","ROW","a")
W ^$WINDOW("W","G","V","COL","y","COLWIDTH"),!
;; KILL of a table, then of a window with a table in it: the grid goes
;; before the table's rows and cells.
K ^$WINDOW("W","G","V") W $D(^$WINDOW("W","G","V")),!
K ^$WINDOW("W") W $D(^$WINDOW("W")),!
