;; The forms a recursive call takes in place: an equality of a local
;; holding an integer as a postconditional or IF, an actual or QUIT value
;; that is a local's integer plus or minus a small literal, and "$$" as an
;; operand of a sum; each against the values those forms must not take
;; (texts, decimals, sums past the integer range, undefined names), and
;; the depth at which the string stack runs out.
EQ(N)	Q:N=0 "zero"  Q:N'=1 "other"  Q "one"
EQL(N,M)	I N=M Q "same"
	Q "differ"
STEP(N)	Q N-1
UP(N)	Q N+1
ID(N)	Q N
ONE(N)	Q $$ID(N-1)_"|"_$$ID(N+4095)
RET(X)	Q X
SUM(X)	Q $$RET(X)+1
DIF(X)	Q $$RET(X)-2
FX(N)	S D=N Q $$FX(N+1)
DX(N)	S D=N D DX(N+1) Q
FY(N)	S D=N Q $$FY(N+1)+1
CT	W $P($ZE,">"),"> ",D,! Q
W $$EQ(0),"|",$$EQ(1),"|",$$EQ(2),"|",$$EQ("0"),"|",$$EQ("00"),"|",$$EQ(0.0),"|",$$EQ(-0),"|",$$EQ("1.0"),"|",$$EQ(1.5),!
W $$EQ(""),"|",$$EQ(" 0"),"|",$$EQ(4095),"|",$$EQ(-1),!
S A=7,B=7,C="7",E="07",F=7.0,G=-7 W $$EQL(A,B),"|",$$EQL(A,C),"|",$$EQL(A,E),"|",$$EQL(A,F),"|",$$EQL(A,G),"|",$$EQL(A,"7 "),!
S N=4095 W N=4095,"|",N'=4095,"|",N=4096,"|",N=-4095,! S N=4096 W N=4096,"|",N'=4096,!
S X=0 I X=0 W "if zero",! S X="0 " I X=0 W "no",!
I X'=0 W "if text",!
K U W $$EQ(U),!
W $$STEP(1),"|",$$STEP(0),"|",$$STEP(-2147483647),"|",$$STEP(-2147483648),"|",$$STEP(2.5),"|",$$STEP("7x"),"|",$$STEP(""),!
W $$UP(2147483646),"|",$$UP(2147483647),"|",$$UP(-1),"|",$$UP(1E20),"|",$$UP(-0.5),!
W $$ONE(5),"|",$$ONE(-2147483648),"|",$$ONE(2147483647),"|",$$ONE("3a"),!
S M=-2147483648 W $$ID(M-1),"|",$$ID(M+1),"|",$$ID(M-4095),! S M=2147483647 W $$ID(M+1),"|",$$ID(M-1),"|",$$ID(M+4095),!
S M=9 S M=M-1 S P=M+2 W M,"|",P,"|",$$ID(P-0),"|",$$ID(P+0),!
K M W $$ID(M-1),!
W $$SUM(1),"|",$$SUM("3abc"),"|",$$SUM(""),"|",$$SUM(1.5),"|",$$SUM(2147483647),"|",$$SUM(-1),"|",$$SUM("-0"),!
W $$DIF(1),"|",$$DIF(-2147483647),"|",$$DIF("x"),"|",$$DIF(0.25),!
S D=0 S $ZT="CT" W $$FX(1)
S D=0 S $ZT="CT" D DX(1)
S D=0 S $ZT="CT" W $$FY(1)
W $ST,!
