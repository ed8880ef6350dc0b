;; The heading row and column named before the rows below them exist:
;; HROWID and HCOLID keep naming the table's only row or column (the only
;; row is frozen, the only column waits) and freeze them once a second
;; one comes, whether the rows come in one command or one at a time.  The
;; first scrollable cell is what ZSELRANGE gives once its ends are killed.
;; A heading whose column is killed moves to the column before it.
S ^$WINDOW("W","TITLE")="Heading",^$WINDOW("W","SIZE")="500,400"
S ^$WINDOW("W","G","T","TYPE")="TABLE",^$WINDOW("W","G","T","POS")="10,10",^$WINDOW("W","G","T","SIZE")="300,200"
S ^$WINDOW("W","G","T","HROWID")=0,^$WINDOW("W","G","T","HCOLID")="A"
W $D(^$WINDOW("W","G","T","HROWID")),"|",^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","HCOLID"),!
;; The heading row alone, its cells one column at a time.
S ^$WINDOW("W","G","T","CHOICE",0,"A")="Name"
W $D(^$WINDOW("W","G","T","HROWID")),"|",^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","HCOLID"),!
S ^$WINDOW("W","G","T","CHOICE",0,"B")="City"
W ^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","HCOLID"),!
;; The rows below it, one command each.
F I=1:1:3 S ^$WINDOW("W","G","T","CHOICE",I,"A")="n"_I,^$WINDOW("W","G","T","CHOICE",I,"B")="c"_I
W ^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","HCOLID"),!
K ^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW"),^$WINDOW("W","G","T","ZSELRANGE","ZLEFTCOL")
F K="ZTOPROW","ZBOTTOMROW","ZLEFTCOL","ZRIGHTCOL" W K,"=",^$WINDOW("W","G","T","ZSELRANGE",K)," "
W !
;; An identifier that no row has still empties HROWID, and a heading
;; named last still gives way to the one before it.
S ^$WINDOW("W","G","T","HROWID")="x",^$WINDOW("W","G","T","HCOLID")="B"
W $D(^$WINDOW("W","G","T","HROWID")),"|",^$WINDOW("W","G","T","HCOLID"),!
;; Down to one row again: the heading named stays and waits.
S ^$WINDOW("W","G","T","HROWID")=0
K ^$WINDOW("W","G","T","ROW",1),^$WINDOW("W","G","T","ROW",2),^$WINDOW("W","G","T","ROW",3)
W $D(^$WINDOW("W","G","T","HROWID")),"|",^$WINDOW("W","G","T","HROWID"),!
S ^$WINDOW("W","G","T","ROW",9)=""
K ^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW")
W ^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","ZSELRANGE","ZTOPROW"),!
;; A heading whose row is killed with the rest reads empty at once.
S ^$WINDOW("W","G","T","CHOICE",1,"A")="n1",^$WINDOW("W","G","T","HROWID")=1
K ^$WINDOW("W","G","T","ROW",0),^$WINDOW("W","G","T","ROW",1),^$WINDOW("W","G","T","ROW",9)
W $D(^$WINDOW("W","G","T","HROWID")),"|",^$WINDOW("W","G","T","HROWID"),"|",^$WINDOW("W","G","T","HCOLID"),!
;; Killing the column HCOLID names freezes the nearest column before it
;; that stays, which HCOLID names then; with none before it, it empties.
F C="A","B","C","D" S ^$WINDOW("W","G","T","CHOICE",1,C)=C
S ^$WINDOW("W","G","T","CHOICE",2,"A")="x",^$WINDOW("W","G","T","HCOLID")="C"
K ^$WINDOW("W","G","T","COL","C")
K ^$WINDOW("W","G","T","ZSELRANGE","ZLEFTCOL")
W ^$WINDOW("W","G","T","HCOLID"),"|",^$WINDOW("W","G","T","ZSELRANGE","ZLEFTCOL"),!
S ^$WINDOW("W","G","T","HCOLID")="A" K ^$WINDOW("W","G","T","COL","A")
W $D(^$WINDOW("W","G","T","HCOLID")),"|",^$WINDOW("W","G","T","HCOLID"),!
K ^$WINDOW("W")
