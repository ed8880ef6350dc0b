;; gbl_random's KILLs with a before-image journal of 4096 units on
;; the volume: 1,000,002 SETs in scattered order over a global larger than
;; the buffer cache, then a KILL of each node in another scattered order;
;; prints what is left.  Each KILL changes a block whose buffer the cache
;; must soon reuse, so the journal's units are written before the blocks.
;; volume: 131072
;; bij: 4096
F I=1:1:1000002 S J=I*1009#1000003 S ^R(J)=J
F I=1:1:1000002 S J=I*1777#1000003 K ^R(J)
W $D(^R)
