ZL
FIB	;many calls inside one expression
	Q
F(N)	Q:N<2 N Q $$F(N-1)+$$F(N-2)
S(N)	Q:N<1 "" Q $$S(N-1)_N

W $$F(20)
W $L($$S(150)),",",$E($$S(150),1,20)
W $$F(5)_"/"_$$S(3)_"/"_$$F(6)
