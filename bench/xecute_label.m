;; A DO of a label that does what xecute_literal's text does: 1,000,000
;; rounds of D A, where A is S Y=Y+I; prints the sum.  The two should cost
;; about the same.
A	S Y=Y+I Q
S Y=0 F I=1:1:1000000 D A
W Y
