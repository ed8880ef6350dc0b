;; volume: 1024
;; The values extrinsic levels quit with, in every context an operand
;; fetch converts them for, and the QUITs that end a level some other way
;; or fail: a value in a FOR, a value at a DO level, no value for $$.
ZL
QV	;quit values
	Q
LIT()	Q "lit"
LOC()	N X S X="loc" Q X
KIL()	N X S X="kill" Q X_""
NUM(N)	Q N*2
STR()	Q "5abc"
DEC()	Q 1.25
CAT(N)	Q:N=0 "" Q $$CAT(N-1)_N
NEG(N)	Q:N=0 0  Q $$NEG(N-1)-1
ADD(N)	Q:N=0 0  Q $$ADD(N-1)+$$NUM(N)
ID(A)	Q A
INFOR()	F I=1:1:3 Q:I=2 I
AFTER()	F I=1:1:3 I I=2 Q
	Q I*10
NONE()	Q
DOQ	Q 5
DEEP(N)	Q $$DEEP(N+1)+1
ET()	S $ZT="ETX" Q $$DEEP(1)
ETX	W $P($ZE,">"),">",$ST,! S $EC="" Q 0
RUN	N X S X="outer"
	W $$LIT,"|",$$LOC,"|",$$KIL,"|",X,!
	W $$NUM(4)+1,"|",$$STR+0,"|",-$$STR,"|",$$DEC*4,!
	W $$CAT(5)_"x","|",$L($$CAT(12)),"|",$E("abcdef",$$NUM(1)),!
	S Y=$$LIT W Y,"|",$$ID($$LIT)_$$ID($$NUM(3)),"|",$$ID(.X),!
	W $$NEG(4),"|",$$ADD(4),"|",$$ADD(3)+$$NEG(2),!
	I $$NUM(1) W "true"
	I '$$DEC W "no"
	E  W "|else",!
	W $$AFTER,!
	Q

ZS QV
D RUN^QV
W $$INFOR^QV
W $$NONE^QV
D DOQ^QV
W "alive",$ST,!
W $$ET^QV,!
W "back",$ST,!
