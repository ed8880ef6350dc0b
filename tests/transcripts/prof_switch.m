;; volume: 2048
;; load: %zvkprof
;; The profiler switched from M: ON installs a table in the system area's
;; cell and the engine counts commands per routine and references per
;; global into it; OFF stops counting, ON again goes on in the same table
;; (whose pointer arrays M code may have overwritten meanwhile);
;; a full table counts new keys as misses; FREE turns it off and gives the
;; memory back.  Tables that do not fit are refused; the READ response
;; histogram counts the gaps between READs by time and commands.
ZL
PROG	F I=1:1:100 S ^G(I)=I
	D SUB^PROG2
	Q

ZS PROG
ZL
PROG2	Q
SUB	F I=1:1:50 S X=$G(^H(I))
	Q

ZS PROG2
ZR
D START^%zvkprof(20)
W $V(48,-4)=$P(%zvkprof("table"),"^"),!
D ^PROG
D OFF^%zvkprof
W $V(48,-4),!
D ^PROG
D REPORT^%zvkprof
S A=$P(%zvkprof("table"),"^") F I=0:4:316 VIEW A+32+I:-1:-1:4
D ON^%zvkprof
D ^PROG
D GET^%zvkprof(.R) ZW R
D FREE^%zvkprof
W $V(48,-4),$D(%zvkprof),!
D START^%zvkprof(2)
D ^PROG
D REPORT^%zvkprof
D FREE^%zvkprof
S A=$ZZVK(1,100) VIEW A:-1:0:2 VIEW 48:-4:A:4
VIEW A:-1:5:2 VIEW 48:-4:A:4
VIEW 48:-4:12345:4
VIEW A:-1:1:2 VIEW A+2:-1:0:2 VIEW 48:-4:A:4 W $V(48,-4)=A,!
VIEW A+2:-1:7:2
W $ZZVK(2,A,100),$V(48,-4),!
D HIST^%zvkprof("5,-1","3,1000,-1"),ON^%zvkprof R X S Y=1 R Z D HGET^%zvkprof(.H) ZW H
first
second
F I=1:1:2000 S Y=I
R X D HGET^%zvkprof(.H) ZW H D FREE^%zvkprof
third
