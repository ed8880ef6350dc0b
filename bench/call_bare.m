;; A bare DO of a label: 1,000,000 DOs of a label with no actuals that
;; adds one to a counter; prints the counter.
A	S Y=Y+1 Q
S Y=0 F I=1:1:1000000 D A
W Y
