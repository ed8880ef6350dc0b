;; volume: 2048
;; The system's structured variables walked with $ORDER, $QUERY, $DATA,
;; $GET and MERGE as a global would be: ^$GLOBAL over the UCI's globals,
;; ^$ROUTINE over its routines, ^$JOB, ^$LOCK, ^$DEVICE, ^$SYSTEM and
;; ^$CHARACTER, by full and short names.
S ^ZA=1,^ZB(1)=2,^ZC=3,^ZC(2)=4
S G="" F  S G=$O(^$GLOBAL(G)) Q:G=""  W G,"=",^$GLOBAL(G)," "
W $O(^$G(""),-1),"|",$O(^$G("^ZB"),-1),"|",$O(^$G("^ZC")),"|",$O(^$G("1")),"|",$O(^$G("a"),-1)
W $D(^$G),$D(^$G("^ZB")),$D(^$G("^ZQ")),$D(^$G("1x")),$D(^$G("^ZA",1)),"|",$G(^$G("^ZQ"),"none"),"|",$G(^$G("^ZB"))
W $Q(^$G),"|",$Q(^$G("^ZA")),"|",$Q(^$G("^ZC")),"|",$Q(^$G("^ZC"),-1),"|",$Q(^$G("^ZB",1),-1),"|",$Q(^$G,-1)
W $N(^$G(-1)),"|",$N(^$G("^ZC"))
M L=^$G ZW L K L M L(1)=^$GLOBAL("^ZC") ZW L K L
; A node that does not exist is undefined, as in a global.
W ^$G("^ZQ")
ZL
ZZA	Q

ZS ZZA
ZS ZZB
S R="ZZ" F  S R=$O(^$ROUTINE(R)) Q:R=""  W R," "
W $D(^$R("ZZA")),$D(^$R("ZZQ")),$D(^$R),"|",$Q(^$R("ZZA")),"|",$O(^$R("ZZB"),-1)
W $D(^$J),$D(^$J($J)),$D(^$JOB($J,"IO")),$D(^$J($J+1)),"|",^$J($J,"IO")=$IO,^$J($J,"PRINCIPAL")=$P,"|",^$J($J,"UCI")
S N=$NA(^$J) F  S N=$Q(@N) Q:N=""  W $QS(N,2)," "
W $Q(^$J($J,"UCI")),"|",$Q(^$J($J,"IO"),-1),"|",$O(^$J($J,""),-1),"|",$N(^$J(-1))=$J
M J=^$JOB($J) W $D(J),$D(J("IO")),$O(J(""))
K J M J(1)=^$J($J+1) W $D(J)
L +(^ZA(1,"x"),X(2,"a""b"),Y) ZA ^ZB L +Y
S N="" F  S N=$O(^$LOCK(N)) Q:N=""  W N,"=",^$LOCK(N)," ",^$LOCK(N,"TYPE")," ",^$LOCK(N,"OWNER")=$J,"; "
L  ZD  W $D(^$LOCK),$O(^$L(""))=""
W $D(^$DEVICE($P)),$D(^$D($P,"X")),$D(^$D(0)),$O(^$DE(0))=1,$D(^$DEVICE)
S S=$O(^$SYSTEM("")) W S=$SY,$O(^$SY(S,"")),"|",^$SY(S,"VERSION")=$ZV
W $D(^$CHARACTER("M")),$D(^$CHARACTE("M")),$D(^$C("X")),"|",$Q(^$C("M","IDENT")),"|",$Q(^$C("M","COLLATE"),-1)
M C(1)=^$C("M") ZW C
; They are read only: SET, KILL and MERGE into them have no action.
S ^$J($J,"IO")=1
K ^$G("^ZA")
M ^$R("X")=C
W $D(^ZA),$D(^$R("ZZA"))
; The window system's variables by their short names reach the window model, MERGE included.
W ^$DISPLAY(1)
W $D(^$DI)
W $O(^$EVENT(""))
S ^$W("x")=1
K C M C=^$WINDOW W $D(C)
