;; Single-node KILLs in ascending order on a fresh volume: 1,000,000 SETs
;; of ^A(i)=i, then a KILL of each node in the order they were set (each
;; one the first node of its data block); prints what is left.  Against
;; gbl_set_asc (the SETs alone) it gives what the KILLs cost.
;; volume: 65536
F i=1:1:1000000 S ^A(i)=i
F i=1:1:1000000 K ^A(i)
W $D(^A)
