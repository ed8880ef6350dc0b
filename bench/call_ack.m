;; DO with actuals and a by-reference result: Ackermann's function A(2,N)
;; by DO A(M,N,.R) with a NEW in each level, for N from 1 to 30, 40 times
;; (about 880,000 calls); prints the sum of the results.
A(M,N,R)	I M=0 S R=N+1 Q
	I N=0 D A(M-1,1,.R) Q
	N T D A(M,N-1,.T),A(M-1,T,.R) Q
S S=0 F K=1:1:40 F N=1:1:30 D A(2,N,.R) S S=S+R
W S
