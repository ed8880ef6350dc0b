;; Integer remainder: Euclid's greatest common divisor of 300,000 pairs by
;; repeated #; prints the sum of the divisors.
S T=0 F I=1:1:300000 S A=I*7919+13,B=I*104729#1000003+1 F  S R=A#B,A=B,B=R I 'B S T=T+A Q
W T
