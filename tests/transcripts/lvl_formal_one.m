;; A "$$" with one formal and one actual passed by value, the usual form
;; of recursion, binds the formal where the level opens: every kind of
;; value goes in, and whatever the caller's name held comes back, also
;; when it has subscripts, is undefined, or is passed by reference.
F(A)	Q $D(A)_":"_$G(A)
M(A)	S A=A_"!" K:A["k" A Q $D(A)
S(N)	Q:N=0 "" Q N_$$S(N-1)
P(A)	Q A+1
RUN	F K=1:1:2 D ROUND W "|",!
	Q
ROUND	S A="abc" W $$F("x"),$$F(1.5),$$F(-7),$$F(1E20),$$F(""),$$F(-0.25)," ",A,";"
	S B="text" W $$F(B),$$F(A_B)," ",A,B,";"
	K A W $$F(3),$D(A),";"
	K A S A(1)=1 W $$F(4),$D(A),$G(A(1)),";"
	S A=2 W $$F(A+1),A,";"
	S A=5 W $$M(1),$$M("k"),A,";"
	S A=6 W $$M(.A),A,";"
	S A=7 W $$F(),A,";"
	W $$S(5),";",$$P(2147483647),";",$$P(-2147483649),";",$$P(-1),";",$$P("12abc")
	Q
D RUN
