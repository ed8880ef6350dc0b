P(X,Y)	S X=X+1 W X,"/",$G(Y,"-"),! Q
Q(X,Y)	W $D(X),"/",$G(Y),! Q
R(Z)	S Z=$G(Z)+10 Q
F(N)	Q:N<2 1 Q N*$$F(N-1)
S2(A,B)	Q A_B
E()	I 0 Q 5
	Q 6
T()	I 0 Q 1
	Q 2
CNT(A,B,C)	Q $D(A)_$D(B)_$D(C)
R2(X)	S X=X+5 Q
M(B)	S A="xyz" W B,! Q
S X=5 D P(X,2) W X,!
S X=5 D P(X) W X,!
S X=5 D Q(,X) W X,!
S Y=1 D R(.Y) W Y,!
K Y D R(.Y) W Y,!
W $$F(10),!
S S="ab" W $$S2(S,"cd"),$$S2($$S2(1,2),$$S2(3,4)),!
W $$E,!
I 1 W $$T,$T,!
W $$CNT(),$$CNT(1,,3),$$CNT(,2),!
S A=1 W $$CNT(.A,A,.A),!
S X=1 D R2(.X) W X,!
S A="abc" D M(A) W A,!
