;; NEW lists of several names in one command, mixing plain values with
;; names that hold nodes, names bound by reference, names by indirection,
;; a name given twice, and more names than a level keeps in place; SET
;; lists whose values call levels that NEW the targets, or fail midway;
;; and levels left by QUIT from a FOR, GOTO and errors while NEWed
;; names are held.  Every name gets its value back when its level ends.
;; volume: 4096
ZL
NL	;lists
	Q
SHOW()	Q $G(A,"u")_","_$G(B,"u")_","_$G(C,"u")_","_$G(D,"u")_","_$D(B(1))
MIX(P)	N A,B,C,D S A="m",B="m",C="m",D="m" W $$SHOW()," "
	Q
MIXI(P)	N A,@"B",C,A S A="i",B="i",C="i" W $$SHOW()," "
	Q
LONG(P)	N A,B,C,D,E,F,G,H S (A,B,C,D,E,F,G,H)=P W A,B,H," "
	Q
REF(X)	N A,X,B S X="rx",A="ra" W X,A," "
	Q
NB()	N A,B S A=5,B=6 Q A+B
SETQ	N A,B,C S A=1,B=$$NB(),C=A_"/"_B W C," "
	Q
SETE	N A,B,C,$ET S $ET="S $EC="""" W ""t:"",A,$G(C,""u""),"" """ S A="e",B=1/0,C=3
	Q
FORQ	N A F I=1:1:3 N B,C S B=I,C=I Q:I=2
	W "f:",$G(B,"u")," "
	Q
GOA	N A,B S A="g",B="g" G GOB
GOB	W "gb:",A,B," " Q
REC(N)	N A,B,C,D S A=N,B=N,C=N,D=N Q:N=0 0  Q $$REC(N-1)+A+B+C+D

ZS NL
S A="a",B="b",B(1)=1,C="c",D="d",E="e",F="f",G="g",H="h"
D MIX(1) W $$SHOW()
D MIXI(1) W $$SHOW()
D LONG(7) W A,B,E,F,G,H
D REF(.A) W " ",$$SHOW()
D SETQ W $$SHOW()
D SETE W $$SHOW()
D FORQ W $$SHOW()
D GOA W $$SHOW()
W $$REC(50)," ",$$SHOW()
N A,B S A=1,B=2 W A,B N A,A,B W $D(A),$D(B)
W $$SHOW()
