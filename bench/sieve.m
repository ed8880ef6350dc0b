;; A sieve of Eratosthenes over a local array of 1,000,000 nodes, then
;; number work over it: the count and sum of the primes, their sum modulo
;; 9, and the count of twin primes.
;; args: +PARTSIZE=262144
S N=1000000 F I=1:1:N S P(I)=1
S P(1)=0 F I=2:1:1000 I P(I) F J=I*I:I:N S P(J)=0
S C=0,S=0,D=0,T=0,L=0 F I=2:1:N I P(I) S C=C+1,S=S+I,D=D+I#9 S:I-L=2 T=T+1 S L=I
W C," ",S," ",D," ",T
