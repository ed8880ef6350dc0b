;; Deep NEW chains: a recursion 100 levels deep that NEWs four names at each
;; level (one of them a name that exists outside), run 3,000 times;
;; prints the sum and the outer value, which must come back.
N(D)	N A,B,C,X S A=D,B=1,C=D,X=D Q:D=0 0  Q $$N(D-1)+B
S X="outer",S=0 F I=1:1:3000 S S=S+$$N(100)
W S," ",X
