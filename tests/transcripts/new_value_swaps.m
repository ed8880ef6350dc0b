;; Values that NEW and formal parameters move out of a name for a level and
;; back: texts, numbers, decimals, names with nodes, names held by reference,
;; a formal named like a variable another actual passes by reference, the
;; value changed in every way inside the level (text, number, nodes, KILL,
;; an argumentless KILL, NEW again), XECUTEd text whose code is cached,
;; names NEWed by indirection and inside XECUTE, and errors leaving levels.
SV(N)	N A,B,C,D S A=N_"a",B=N+1,C=N/2,D(N)=N Q:N=0 A_B_C_D(N)  Q $$SV(N-1)_","_A_B_C_D(N)
CH	N A,B,C,D,E S A="text",B=12,C=1.25,D(1)=1,D="d" K E Q
NN	N A S A(1,2)=3,A="a" N A S A="again" Q
KK	N A,B S A="k",B="kb" K A K  S A=1 Q
BY(X,Y)	S Y=Y_"+" W X,Y," " Q
AL(Z)	N X S X="new",Z=Z_"z" W X," ",Z," " Q
RF	N X S X="rf" D SETR(.X) W X," " Q
SETR(Y)	S Y=Y_"/set" Q
XE	N X S X="W 2" X X X X Q
IND	N V S V="X" N @V S X="ind" X "N Y S Y=2 W Y"  W X," " Q
ERR	N A,X S A="err",X=0 W 1/0 Q
NOA(X)	W $D(X) S X="noa" Q
S A="ao",B=7,C=2.5,D="do",E="eo"
W $$SV(3) W " ",A,B,C,D,$D(D(3)),E
D CH W A,B,C,D,$D(D(1)),E
D NN W A,$D(A(1,2))
D KK W A,B,$D(C),$D(D),$D(E)
S X="xo" D BY(5,.X) W X
D AL(.X) W X
D RF W X
S X="W 1" X X X X D XE X X
D IND W X,$D(Y)
N $ET S $ET="S $EC="""" W A,X,"" """ D ERR
W A,X
D NOA() W " ",X
S X=1.5 D NOA() W " ",X S X=4 D NOA() W " ",X
K A D CH W $D(A),$D(E)
