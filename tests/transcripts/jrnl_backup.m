;; volume: 640
D ^%zvkbkp
D ON^%zvkjrnl("j.jnl") D JOB^%zvkjrnl(1)
S ^A(1)="one",^A(2,"x")=2,^A(-1.5)="neg",^A(.25)="q",^A(0)="z" K ^A(1)
S ^B="top",^B(1,2,3)=$TR($J("",600)," ","L"),^B("a""b")="quote",^B(1,9)=9
D BACKUP^%zvkbkp("b.bkp")
S ^A(3)=3,^A(2,"x")="changed" K ^B(1) S ^C("new")="after",^A(1E3)="thousand",^A(-7)=""
F I=1:1:300 S ^D(I)=$J(I,40)
K ^D(150) S ^D(5)="five"
D FLUSH^%zvkjrnl,SHOW^%zvkjrnl
K E S R="^A" F  S R=$Q(@R) Q:R=""  S E(R)=@R
F G="^B","^C","^D" S R=G S:$D(@R)#2 E(R)=@R F  S R=$Q(@R) Q:R=""  S E(R)=@R
S N=0,R="" F  S R=$O(E(R)) Q:R=""  S N=N+1
W N
D RESTORE^%zvkbkp("b.bkp")
S F=0,R="" F  S R=$O(E(R)) Q:R=""  I $G(@R)'=E(R) S F=F+1 W "differs: ",R,!
F G="^A","^B","^C","^D" S R=G S:$D(@R)#2&'$D(E(R)) F=F+1 F  S R=$Q(@R) Q:R=""  I '$D(E(R)) S F=F+1 W "extra: ",R,!
W "faults: ",F
W ^A(2,"x"),"|",$D(^A(1)),"|",$D(^B(1)),"|",^B,"|",^C("new"),"|",$D(^D(150)),"|",^D(5),"|",$L(^D(300))
D OFF^%zvkjrnl
D SHOW^%zvkjrnl
S ^A(4)="not journaled"
;; restart
W ^A(2,"x"),"|",$G(^A(4)),"|",^A(1E3)
D ON^%zvkjrnl("j.jnl") D JOB^%zvkjrnl(1)
S ^A(5)="second run" K ^A(-7)
TSTART  S ^A(6)=6 TCOMMIT
D OFF^%zvkjrnl
S B=$ZZVK(220,"j.jnl",4*8192,8192) W $L(B),"|",$E(B,3),"|",$A(B,8189)*256+$A(B,8190),"|",$A(B,22),$E(B,72),$A(B,77)
S B=$ZZVK(220,"j.jnl",3*8192,8192) W $L(B),"|",$E(B,3),"|",$A(B,8189)*256+$A(B,8190)
S B=$ZZVK(220,"j.jnl",0,72) W $E(B,1,7),"|",$A(B,53),"|",$A(B,44),"|",$A(B,48)
