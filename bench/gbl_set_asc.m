;; The SETs of gbl_kill_asc alone: 1,000,000 SETs of ^A(i)=i in ascending
;; order on a fresh volume; prints the count of the last node.
;; volume: 65536
F i=1:1:1000000 S ^A(i)=i
W ^A(1000000)
