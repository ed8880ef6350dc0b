;; Comparisons and truth values: 500,000 iterations of numeric, text and
;; sorts-after tests.
S C=0 F I=1:1:500000 S:I>250000 C=C+1 S:"abc"]I C=C+1 S:I]]"5" C=C+1 S:I["7" C=C+1 I I#2 S C=C+1
W C
