;; volume: 2048
;; The radio button set on the headless back end, as M sees it: its
;; attributes with their defaults, $DATA and what KILL does, the texts
;; refused; the choices under CHOICE in the window collation with their
;; ACTIVE; VALUE naming a choice when the set is applied (a value that is
;; no choice is an MWAPI error at the end of the command, and the chosen
;; one stays); ROWCOL and SITE counting only when the set is made; the
;; size of the choices' room in character units.
S ^$WINDOW("W","TITLE")="Radio",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","R","TYPE")="RADIO",^$WINDOW("W","G","R","POS")="10,20",^$WINDOW("W","G","R","TITLE")="&Size"
S A="" F  S A=$O(^$WINDOW("W","G","R",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","R",A)),"(",$D(^$WINDOW("W","G","R",A)),") "
W !
F A="CHOICE","EVENT","NEXTG","PTYPE","SITE","ZBLDMODE","ZMESSAGE","ZTOOLTIP" W A,$D(^$WINDOW("W","G","R",A))," "
W !
;; Choices: the values in the window collation, the text shown.
F V="A","10","9","B" S ^$WINDOW("W","G","R","CHOICE",V)="Choice "_V
S C="" F  S C=$O(^$WINDOW("W","G","R","CHOICE",C)) Q:C=""  W C,"=",^$WINDOW("W","G","R","CHOICE",C)," "
W $D(^$WINDOW("W","G","R","CHOICE")),$D(^$WINDOW("W","G","R","CHOICE",9)),$D(^$WINDOW("W","G","R","CHOICE",8)),!
;; A choice's ACTIVE: 1 at first, KILL makes it 1 again.
S ^$WINDOW("W","G","R","CHOICE",9,"ACTIVE")=0 W ^$WINDOW("W","G","R","CHOICE",9,"ACTIVE")
K ^$WINDOW("W","G","R","CHOICE",9,"ACTIVE") W ^$WINDOW("W","G","R","CHOICE",9,"ACTIVE"),!
;; A SET of CHOICE itself does nothing.
S ^$WINDOW("W","G","R","CHOICE")="X" W $D(^$WINDOW("W","G","R","CHOICE")),!
;; VALUE: the chosen choice's value, "" while none is chosen.
W "[",^$WINDOW("W","G","R","VALUE"),"]"
S ^$WINDOW("W","G","R","VALUE")=10 W ^$WINDOW("W","G","R","VALUE")
S ^$WINDOW("W","G","R","VALUE")="B" W ^$WINDOW("W","G","R","VALUE"),!
;; A value that is no choice: MWAPI error 48 at the end of the command;
;; the chosen one stays.
S ^$WINDOW("W","G","R","VALUE")="Z"
W $EREF," ",^$WINDOW("W","G","R","VALUE"),!
;; A choice and VALUE naming it in one command.
S ^$WINDOW("W","G","R","CHOICE","C")="Choice C",^$WINDOW("W","G","R","VALUE")="C" W ^$WINDOW("W","G","R","VALUE"),!
;; KILL VALUE leaves none chosen; killing the chosen choice too.
K ^$WINDOW("W","G","R","VALUE") W "[",^$WINDOW("W","G","R","VALUE"),"]"
S ^$WINDOW("W","G","R","VALUE")="A" K ^$WINDOW("W","G","R","CHOICE","A") W "[",^$WINDOW("W","G","R","VALUE"),"]",$D(^$WINDOW("W","G","R","CHOICE","A")),!
;; Attributes a radio set does not have, and refused texts.
S ^$WINDOW("W","G","R","ZSTYLE")="RADIO"
W $EREF,!
S ^$WINDOW("W","G","R","TPOS")="BOTTOM"
W $EREF," ",^$WINDOW("W","G","R","TPOS"),!
S ^$WINDOW("W","G","R","FFACE")="M,BOLD"
W $EREF,!
;; KILL: back to the defaults; ID, TYPE, ROWCOL stay.
S ^$WINDOW("W","G","R","FRAMED")=0,^$WINDOW("W","G","R","CANCHANGE")=0,^$WINDOW("W","G","R","CHANGED")=1,^$WINDOW("W","G","R","TPOS")="LEFT"
F A="FRAMED","CANCHANGE","CHANGED","TPOS","TITLE","ID","TYPE","ROWCOL" K ^$WINDOW("W","G","R",A) W A,"=",$G(^$WINDOW("W","G","R",A)),"(",$D(^$WINDOW("W","G","R",A)),") "
W !
;; ROWCOL and SITE count only when the set is made.
S ^$WINDOW("W","G","R","ROWCOL")="ROW,3,H",^$WINDOW("W","G","R","SITE")="TB" W ^$WINDOW("W","G","R","ROWCOL"),$D(^$WINDOW("W","G","R","SITE")),!
S ^$WINDOW("W","G","Q","TYPE")="RADIO",^$WINDOW("W","G","Q","POS")="200,20",^$WINDOW("W","G","Q","ROWCOL")="ROW,3,H" W ^$WINDOW("W","G","Q","ROWCOL"),!
S ^$WINDOW("W","G","Q","ROWCOL")="ROW,0" W ^$WINDOW("W","G","Q","ROWCOL"),!
S ^$WINDOW("W","G","P","TYPE")="RADIO",^$WINDOW("W","G","P","POS")="200,200",^$WINDOW("W","G","P","ROWCOL")="DIAG"
W $EREF," ",$D(^$WINDOW("W","G","P")),!
;; In character units SIZE is the room of the choices' texts: the widest
;; choice ("Choice 10", 9 characters) by one character a row.
S ^$WINDOW("W","G","R","UNITS")="CHAR" W ^$WINDOW("W","G","R","SIZE")
S ^$WINDOW("W","G","R","SIZE")="12,4" W " ",^$WINDOW("W","G","R","SIZE"),!
;; KILL CHOICE takes every choice away.
K ^$WINDOW("W","G","R","CHOICE") W $D(^$WINDOW("W","G","R","CHOICE")),$O(^$WINDOW("W","G","R","CHOICE","")),!
