;; Integer division and remainder: 1,000,000 rounds of \ and # on
;; positive and negative operands; prints the sum.
S T=0 F I=1:1:1000000 S T=T+(I\7)+(I#7)+(-I\13)+(-I#13)
W T
