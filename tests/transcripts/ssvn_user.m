;; volume: 2048
;; A ^$ name that is not built in is served by the routine named after it
;; (%JOBS for ^$JOBS, ^$%XY by %XY): each operation runs an action label
;; with the subscripts as $1...$n and the operand as its parameter.  A
;; missing routine or label is (4,29) <UNDEF>; a $DATA answer other than 0,
;; 1, 10 or 11 is (5,12) <SYNTX>; more than 9 subscripts are (4,23) <DPARM>.
ZL
%JOBS	Q
DATA()	Q $G(^D,11)
GET()	Q "get:"_$0
VALUE()	N S S S="value:"_$0 S:$0 S=S_":"_$1 S:$0>1 S=S_":"_$2 S:$0>6 S=S_":"_$7 S:$0>8 S=S_":"_$9 Q S
ORDER(D)	Q "order:"_$0_":"_D
NEXT(D)	Q "next:"_D
QUERY(D)	Q "^$JOBS(""q"","_D_")"
SET(V)	W "set:",$0,":",V,! Q
KILL	W "kill:",$0,! Q
MERGEIN(R)	W "in:",R,! Q
MERGEOUT(R)	W "out:",R," " S @R@("m")=$0 Q

ZS %JOBS
ZR
ZL
%XY	Q
VALUE()	Q "xy"
DIV()	Q 1/0
DATA()	Q 1/0

ZS %XY
ZR
; ^$JOBS is not ^$JOB: it is served by %JOBS.
W ^$JOBS,"|",^$JOBS(1,"a""b"),"|",$G(^$JOBS(2)),"|",$D(^$JOBS),"|",$G(^$JOBS(3),"dflt")
W $O(^$JOBS("")),"|",$O(^$JOBS(1,""),-1),"|",$N(^$JOBS(5)),"|",$Q(^$JOBS(1)),"|",$Q(^$JOBS,-1)
S ^$JOBS(1,2)=5 K ^$JOBS(3) S $P(^$JOBS(4),",",2)="p"
W $NA(^$JOBS(1,"a""b")),"|",$NA(^$JOBS),"|",$NA(^$J(1,2))
; A $DATA answer is taken as an integer.
F V="10","1.9",10.5 S ^D=V W $D(^$JOBS(1))," "
F V=2,-1,"x" S ^D=V W $D(^$JOBS(1))
S ^D=11
; All nine subscripts reach the action, as all nine arguments reach a
; user's $ZZ function.
W ^$%XY(1),"|",^$%xy,"|",^$JOBS(1,2,3,4,5,6,7,8,9),"|"
ZR  ZI "NINE() Q $0_"":""_$1_$7_$8_$9" ZS %ZZFUNCS
ZR
W $ZZNINE("a","b","c","d","e","f","g","h","i")
W ^$JOBS(1,2,3,4,5,6,7,8,9,10)
W $D(^$%XY)
W $G(^$%XY)
W ^$ZZ(1)
W ^$ZZNOSUCH
S ^$%XY=1
; MERGE with a structured variable on either side runs MERGEIN or MERGEOUT
; with the other side's reference text.
S L(1)=1 M ^$JOBS(1)=L,^$JOBS(2)=^G(3,"x"),^$JOBS(3)=^$J(4,5),^$JOBS("b")=L(1)
M X(2,"a")=^$JOBS(1),^G(1)=^$JOBS(1) W X(2,"a","m"),^G(1,"m"),!
; An undefined local source does nothing; a local target is made.
K U M ^$JOBS(1)=U W $D(U) M U(1,2)=^$JOBS W U(1,2,"m")
; A node merged into itself is left alone; one inside the other is refused.
M ^$JOBS(1,"x")=^$JOBS(1,"x"),^$JOBS=^$JOBS,^$J(1)=^$J(1),^$JOBS(1)=^$JOBS(2,1),^$JOBS(1,2)=^$JOBS(1,3)
M ^$JOBS(1)=^$JOBS(1,2)
M ^$JOBS(1,2)=^$JOBS(1)
M ^$JOBS(1,2)=^$JOBs(1)
M ^$J=^$J(1)
; A window variable as MERGE source into another structured variable does
; nothing; another structured variable cannot be walked into a window one.
M ^$JOBS(1)=^$W(1)
M ^$W(1)=^$JOBS(1)
; An error inside an action reaches the caller; the caller's $TEST,
; arguments and naked reference are its own again.
S ^N(1)=1 I 1 W $D(^$JOBS),"|",$T,"|",^(1)
W $D(^$%XY)
