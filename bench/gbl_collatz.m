;; Collatz chain lengths kept in a global on a fresh volume: for each N up
;; to 300,000 the chain is followed with integer arithmetic until it drops
;; below N, whose stored length ends it; prints the longest chain.
;; volume: 65536
S ^C(1)=1,B=1,M=1 F N=2:1:300000 S X=N,L=0 F  S L=L+1,X=$S(X#2:X*3+1,1:X\2) I X<N S L=L+^C(X),^C(N)=L S:L>M M=L,B=N Q
W B," ",M
