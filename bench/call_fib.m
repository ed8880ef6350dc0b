;; Extrinsic calls: fib(25) by $$ with one formal, 242,785 calls, then the
;; same fib(20) run 20 times; prints the two results as the checksum.
F(N)	Q:N<2 N  Q $$F(N-1)+$$F(N-2)
S S=0 F I=1:1:20 S S=S+$$F(20)
W $$F(25)," ",S
