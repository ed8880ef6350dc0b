;; Integer division and remainder for every sign of dividend and divisor:
;; 1,000,000 rounds of \ and # on negative divisors (and, for comparison,
;; on positive ones); prints the sum.
S T=0 F I=1:1:1000000 S T=T+(I\-7)+(I#-11)+(-I\-13)+(-I#-17)+(I\7)+(-I#13)
W T
