;; Single-node KILLs in scattered order of a global that the buffer cache
;; holds but a quarter of it does not: 100,002 SETs of ^K(j) (values of
;; some 30 bytes, about 4,000 blocks) in ascending order, then a KILL of
;; each node in the order I*1777#100003 (a prime: every key once); prints
;; what is left.  The KILLs keep more changed blocks than the write-back
;; lets stay changed.
;; volume: 16384
F j=1:1:100002 S ^K(j)="value of node "_j_" ........"
F I=1:1:100002 S j=I*1777#100003 K ^K(j)
W $D(^K)
