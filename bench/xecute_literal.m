;; XECUTE of the same literal text: 1,000,000 rounds of X "S Y=Y+I";
;; prints the sum.
S Y=0 F I=1:1:1000000 X "S Y=Y+I"
W Y
