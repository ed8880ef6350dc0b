;; SET of a local to itself plus or minus a small literal or another
;; local: integers, sums past the integer range, values that are not
;; integers, undefined operands, names bound by reference or holding
;; nodes, SET lists, and the expressions of other shapes that only look
;; alike.  Each gives the value the general evaluation gives.
;; volume: 4096
ZL
ST	;steps
	Q
INT	S X=5,Y=10 S X=X+1 W X," " S X=X-7 W X," " S X=X+2047 W X," " S X=X-Y W X," " S X=X+Y W X," " S X=X+0 W X,!
	Q
WIDE	S X=2147483647 S X=X+1 W X," " S X=-2147483648 S X=X-1 W X," " S X=2147483640,Y=100 S X=X+Y W X," " S X=-2147483600 S X=X-Y W X,!
	Q
TEXT	F V=1.5,"5","abc",""," 3","1E3","09",-0.5 S X=V S X=X+1 W X," "
	W !
	Q
YTEXT	F V=2.5,"7","x",-3 S X=1,Y=V S X=X+Y W X," " S X=X-Y W X,"; "
	W !
	Q
UNDX	K X S X=X+1
	Q
UNDY	S X=1 K Y S X=X+Y
	Q
SHAPES	S X=2 S X=X+1*3 W X," " S X=2 S X=X+1+X W X," " S X=2 S X=X-1-1 W X," " S X=3 S Z=X+1 W Z,X," " S X=2 S X=X+-1 W X," " S X(1)=1 S X(1)=X(1)+1 W X(1),!
	Q
BYREF	S A=1 D INC(.A),INC(.A) W A," " S B=1 D INC(B) W B,!
	Q
INC(V)	S V=V+1 W V," "
	Q
NODES	K X S X=1,X(1)="a" S X=X+1 W X," ",$D(X)," ",X(1),!
	Q
LISTS	S A=1,B=2 S A=A+1,B=B-A W A,",",B," " S A=A+B,B=B+A W A,",",B,!
	Q
NEWED	S X=1 D NW W " ",X,!
	Q
NW	N X S X=X+1
	Q
LOOP	S S=0,N=0 F I=1:1:1000 S S=S+I,N=N+1
	W S," ",N,!
	Q

ZS ST
D INT^ST
D WIDE^ST
D TEXT^ST
D YTEXT^ST
D UNDX^ST
W $D(X),!
D UNDY^ST
W X,!
D SHAPES^ST
D BYREF^ST
D NODES^ST
D LISTS^ST
D NEWED^ST
W X,!
D LOOP^ST
