;; volume: 640
;; second: 1536
; With the system area's protection bit set, VIEW is for UCI 1, a UCI that
; holds its own "%" globals (APP here), privileged jobs and "%" routines;
; $VIEW reads on.
V 2:-4:128:1 W $V(2,-4,1),"|",$ZUCI("")
VIEW 2:$J:2 W $ZUCI("")
V 2:-4:0:1
W $V(2,-4,1),"|",$V(2,$J,2)
V 0:$J:$V(0,$J,2)+32768:2 W "privileged" V 0:$J:$V(0,$J,2)-32768:2
S ^%V(1)=1
V 2:$J:1
ZL
%zvkvt	;a "%" routine may VIEW
	V 2:$J:1 Q
ZS %zvkvt
D ^%zvkvt W $ZUCI("") V 2:-4:0:1 W "|",$V(2,-4,1)
