;; A TABLE gadget filled from M: 1,000 rows by 20 columns, a row and a
;; column a SET and then the 20,000 cells one SET a command (each applied
;; to the grid when its SET ends), three times over a table emptied by
;; KILL of ROW, COL and CHOICE between; then one cell changed 20,000 times
;; (a SET of one cell of the full table, applied, and read back), the
;; figure per change in milliseconds (the clock counts whole seconds).  Runs on the window layer of a
;; display-free run, the grid control registered by zvkreg beside the
;; program.
;; volume: 4096
;; classes: shipped
ZL
MWTBB ;table fill and one cell
SECS() Q $P($H,",")*86400+$P($H,",",2)
FILL N R,C F R=1:1:1000 S ^$W("B","G","T","ROW",R)=""
 F C=1:1:20 S ^$W("B","G","T","COL",C)=""
 F R=1:1:1000 F C=1:1:20 S ^$W("B","G","T","CHOICE",R,C)=R_","_C
 Q
EMPTY K ^$W("B","G","T","CHOICE"),^$W("B","G","T","ROW"),^$W("B","G","T","COL") Q
ONE(N) N I,X F I=1:1:N S ^$W("B","G","T","CHOICE",500,10)="cell "_I S X=^$W("B","G","T","CHOICE",500,10)
 Q
RUN N T,F,K,I S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="600,400"
 S ^$W("B","G","T","TYPE")="TABLE",^$W("B","G","T","POS")="10,10",^$W("B","G","T","SIZE")="500,300"
 S F=0 F I=1:1:3 S T=$$SECS D FILL S F=F+$$SECS-T D:I<3 EMPTY
 W "bench: fill a 1,000 x 20 table, 3 times",?52,$J(F,4)," s",!
 W "bench: rows ",$O(^$W("B","G","T","ROW",""),-1),", cell 1000,20 ",^$W("B","G","T","CHOICE",1000,20),!
 S T=$$SECS D ONE(20000) S T=$$SECS-T
 W "bench: change one cell of it, 20,000 times",?52,$J(T,4)," s",!
 W "bench: one cell change",?52,$J(T/20,0,3)," ms",!
 S T=$$SECS D EMPTY S T=$$SECS-T
 W "bench: empty it by KILL",?52,$J(T,4)," s",!
 K ^$W("B") Q

ZS MWTBB
D RUN^MWTBB
