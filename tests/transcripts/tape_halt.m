;; HALT ends the file being written on a tape: the next process (where the
;; image starts at its load point) finds the data, the tape mark and the
;; end-of-file labels after it.
O 47:("LV":0:100) U 47 W "kept" W "too"
H
;; restart
O 47:("LV":0:100) U 47 R a,b,c S s=$ZC W *7 R d S t=$ZA_" "_$ZC C 47 W a,"|",b,"|",c,"|",s,"|",d,"|",t,!
