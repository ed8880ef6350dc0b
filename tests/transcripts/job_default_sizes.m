R	S D=D+1 Q:D'<N  D R Q
F(N)	Q:N<1 0 Q $$F(N-1)+1
DEEP	S $ZT="CATCH",D=0,N=1000000 D R Q
CATCH	W $P($ZE,">"),">" S $EC="" Q
S X=$J("",9000) W $L(X)
S X=$J("",15000)_"end" W $L(X),$E(X,$L(X)-2,$L(X))
S D=0,N=1000 D R W D
W $$F(400)
D DEEP W D>1000
W $$F(400)+$$F(300)
