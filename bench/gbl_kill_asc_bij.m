;; gbl_kill_asc with a before-image journal of 4096 units on the volume:
;; 1,000,000 SETs of ^A(i)=i, then a KILL of each node in ascending order.
;; volume: 65536
;; bij: 4096
F i=1:1:1000000 S ^A(i)=i
F i=1:1:1000000 K ^A(i)
W $D(^A)
