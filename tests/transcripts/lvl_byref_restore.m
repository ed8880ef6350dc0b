;; The end of a level that bound one formal: by reference (the name's own
;; volume: 2048
;; value, none, an array, the caller's record itself, a KILL of the alias,
;; an argumentless KILL, a NEW of the formal, a deeper call passing it on,
;; an error trapped in the level) and by value (a plain value, a text, an
;; array, a name held by reference outside), called again and again from
;; a direct-mode line and from a routine line, as a loop of calls does.
R(X)	S X=X+1 Q
K(X)	K X Q
KS(X)	K X S X=5 Q
KA(X)	S X(2)="b" K X(1) Q
KALL(X)	S X=X+1 K  Q
N(X)	N X S X="inner" Q
P(X)	D R(.X) Q
E(X)	S X="err" S Z=1/0 Q
V(N)	S N=N_"v" Q N
W(N)	S N(1)="in" Q $D(N)
M(X,Y)	S X=X+1,Y=Y+1 Q
S X="outer",Y=0 F I=1:1:3 D R(.Y)
W X," ",Y,!
K X S Y=0 F I=1:1:3 D R(.Y)
W $D(X)," ",Y,!
S X(1)="one",X="top",Y=0 F I=1:1:2 D R(.Y)
W X," ",X(1)," ",Y,!
K X S X=0 F I=1:1:3 D R(.X)
W X,!
S X="outer",Y=7 D K(.Y) W X," ",$D(Y),!
S X="outer",Y=7 F I=1:1:2 D KS(.Y)
W X," ",Y,!
K Y S Y(1)="a",X="outer" D KA(.Y) W X," ",$D(Y(1))," ",Y(2),!
S X="outer",Y=1 D KALL(.Y) W $D(X)," ",$D(Y),!
S X="outer",Y=1 F I=1:1:2 D N(.Y)
W X," ",Y,!
S X="outer",Y=1 F I=1:1:3 D P(.Y)
W X," ",Y,!
S X="outer",Y="kept" S $ET="S $EC="""" Q" D E(.Y) W X," ",Y,!
S $ET=""
S N="outer",S="" F I=1:1:3 S S=S_$$V(I)
W N," ",S,!
K N S S="" F I=1:1:2 S S=S_$$V("t"_I)
W $D(N)," ",S,!
S N(1)="arr",N="top" F I=1:1:2 S S=$$W(I)
W N," ",N(1)," ",S,!
S A=1,B=1 F I=1:1:3 D M(.A,.B)
W A," ",B,!
S A=1 F I=1:1:3 D M(.A,.A)
W A,!
ZL
ZBR ;by reference from a routine
 Q
R(X) S X=X+1 Q
K(X) K X Q
T() N X,Y S X="outer",Y=0 F I=1:1:4 D R(.Y)
 S O=X_" "_Y D K(.Y) Q O_" "_$D(Y)_" "_X

ZS ZBR
W $$T^ZBR(),!
