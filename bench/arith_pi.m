;; Decimal arithmetic: 1,000,000 terms of the alternating series for pi;
;; prints the sum.
S P=0,S=4 F I=1:2:1999999 S P=P+(S/I),S=-S
W P
