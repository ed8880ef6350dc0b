;; LOCK + and LOCK - of global and local names in the table that the
;; processes on the volume share (each command takes the table's mutex).
;; volume: 1024
F I=1:1:100000 L +^A(I#50) L -^A(I#50)
F I=1:1:100000 L +(A(I#50),^B(1,I#7)) L -(A(I#50),^B(1,I#7))
F I=1:1:50000 L ^C(I)
L  W "done"
