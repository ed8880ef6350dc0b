;; The plain window's minimised and maximised states, icon, pointer,
;; smallest size, TIED and its default and cancel buttons: defaults,
;; $DATA, reading back, the walk of the attribute names, KILL back to the
;; defaults, and the errors of refused values.
S ^$WINDOW("W","TITLE")="States",^$WINDOW("W","POS")="100,80",^$WINDOW("W","SIZE")="300,200"
F A="DEFBUTTON","ICON","MIN","PTYPE","SIZEMIN","TIED","ZCANCELBUTTON","ZMAX" W A,"=",$G(^$WINDOW("W",A)),"(",$D(^$WINDOW("W",A)),") "
W !
;; The names walk in keyword order; the absent ones are still names.
W $O(^$WINDOW("W","DEFBUTTON"),-1),"/",$O(^$WINDOW("W","MIN")),"/",$O(^$WINDOW("W","SIZE")),"/",$O(^$WINDOW("W","ZCANCELBUTTON")),"/",$O(^$WINDOW("W","ZMAX")),!
;; Minimised: the window keeps its size and position; restored by MIN 0.
S ^$WINDOW("W","MIN")=1 W ^$WINDOW("W","MIN"),"/",^$WINDOW("W","SIZE"),"/",^$WINDOW("W","POS"),!
S ^$WINDOW("W","MIN")="" W ^$WINDOW("W","MIN"),"/",^$WINDOW("W","SIZE"),!
;; Maximised: the whole screen; KILL restores the size and place it had.
S ^$WINDOW("W","ZMAX")=2 W ^$WINDOW("W","ZMAX"),"/",^$WINDOW("W","SIZE"),"/",^$WINDOW("W","POS"),!
K ^$WINDOW("W","ZMAX") W ^$WINDOW("W","ZMAX"),"/",^$WINDOW("W","SIZE"),"/",^$WINDOW("W","POS"),!
;; ZMAX set while minimised waits for the restore.
S ^$WINDOW("W","MIN")=1,^$WINDOW("W","ZMAX")=1 W ^$WINDOW("W","SIZE"),"/",^$WINDOW("W","MIN"),!
K ^$WINDOW("W","MIN") W ^$WINDOW("W","MIN"),"/",^$WINDOW("W","ZMAX"),"/",^$WINDOW("W","SIZE"),!
S ^$WINDOW("W","ZMAX")=0
;; A truth value takes any M value.
S ^$WINDOW("W","MIN")="0.0" W ^$WINDOW("W","MIN"),!
;; Pointers: the stock shapes; a missing cursor file is refused with
;; error 47 when applied; a file of another kind resets PTYPE.
F P="M,CROSS","M,IBEAM","M,WAIT","Z,POINTER" S ^$WINDOW("W","PTYPE")=P W ^$WINDOW("W","PTYPE")," "
W !
S ^$WINDOW("W","PTYPE")="F,missing.cur"
W $EREF,"/",^$WINDOW("W","PTYPE"),!
S ^$WINDOW("W","PTYPE")="F,picture.bmp"
W $EREF,"/",$D(^$WINDOW("W","PTYPE")),!
K ^$WINDOW("W","PTYPE") W $D(^$WINDOW("W","PTYPE")),!
;; Icons: an icon file that cannot be read is error 47; a reference that
;; is no icon is refused and ICON becomes absent.
S ^$WINDOW("W","ICON")="F,/no/such/icon.ico"
W $EREF,"/",^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="F,cursor.cur"
W $EREF,"/",$D(^$WINDOW("W","ICON")),!
;; SIZEMIN in the window's units; KILL takes the minimum away.
S ^$WINDOW("W","SIZEMIN")="120,60" W ^$WINDOW("W","SIZEMIN"),!
S ^$WINDOW("W","UNITS")="CHAR" W ^$WINDOW("W","SIZEMIN"),! S ^$WINDOW("W","UNITS")="PIXEL"
S ^$WINDOW("W","SIZEMIN")="-1,5"
W $EREF,"/",^$WINDOW("W","SIZEMIN"),!
K ^$WINDOW("W","SIZEMIN") W "[",^$WINDOW("W","SIZEMIN"),"]",!
;; DEFBUTTON and ZCANCELBUTTON must name a push button of the window:
;; error 52 names the gadget (the window has no such gadget); KILL names
;; none.
S ^$WINDOW("W","DEFBUTTON")="OK"
W $EREF,"/",^$WINDOW("W","DEFBUTTON"),!
S ^$WINDOW("W","ZCANCELBUTTON")="CANCEL"
W $EREF,!
K ^$WINDOW("W","DEFBUTTON") W $D(^$WINDOW("W","DEFBUTTON")),!
K ^$WINDOW("W","ZCANCELBUTTON") W $D(^$WINDOW("W","ZCANCELBUTTON")),!
;; TIED: set at creation only, and only with PARENT (error 47, the window
;; is made all the same).
S ^$WINDOW("T1","TIED")=1
W $EREF,"/",^$WINDOW("T1","TIED"),"/",$D(^$WINDOW("T1")),!
S ^$WINDOW("W","TIED")=1 W ^$WINDOW("W","TIED"),!
K ^$WINDOW("W","TIED") W ^$WINDOW("W","TIED"),!
;; The snap grid: a switch set on a window without a grid gives it one
;; character cell, read in the window's units; KILL of a switch sets it
;; again; KILL of ZGRID takes the grid away and turns every switch on.
S ^$WINDOW("G","TITLE")="grid",^$WINDOW("G","ZGRID","SNAPPOS")=0
W ^$WINDOW("G","ZGRID"),"(",$D(^$WINDOW("G","ZGRID")),") " S A="" F  S A=$O(^$WINDOW("G","ZGRID",A)) Q:A=""  W A,"=",^$WINDOW("G","ZGRID",A)," "
W !
K ^$WINDOW("G","ZGRID","SNAPPOS") S ^$WINDOW("G","ZGRID","VISIBLE")=0,^$WINDOW("G","ZGRID")="10,20"
W ^$WINDOW("G","ZGRID"),"/",^$WINDOW("G","ZGRID","SNAPPOS"),^$WINDOW("G","ZGRID","VISIBLE"),!
S ^$WINDOW("G","UNITS")="CHAR",^$WINDOW("G","ZGRID")="2,1" W ^$WINDOW("G","ZGRID"),!
S ^$WINDOW("G","ZGRID","X")=1
W $EREF,!
K ^$WINDOW("G","ZGRID") W $D(^$WINDOW("G","ZGRID")),"/",$G(^$WINDOW("G","ZGRID")),"/",$G(^$WINDOW("G","ZGRID","VISIBLE")),!
S ^$WINDOW("G","ZGRID")="1,1" W ^$WINDOW("G","ZGRID","SNAPPOS"),^$WINDOW("G","ZGRID","SNAPSIZE"),^$WINDOW("G","ZGRID","VISIBLE"),!
