;; The tape device on an image file (TAPE0.img in the scratch folder):
;; 200,000 stream lines of 40 characters in 32,000-byte blocks written and read
;; back, then 100,000 variable-format records in 8 KB blocks the same way.
O 47:("S":0:32000) U 47 W *5 F I=1:1:200000 W $J(I,40),!
U 47 W *5 S N=0 F  R X Q:$ZC  S N=N+1
O 47:("V":0:8192) U 47 W *5 F I=1:1:100000 W $J(I,40)
U 47 W *5 S M=0 F  R X Q:$ZC  S M=M+1
C 47 W N," ",M
