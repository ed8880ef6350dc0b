;; Straight-line commands (no loops): compiling and running direct-mode
;; lines of many commands; the runner sends this line 2000 times.
;; repeat: 2000
I 1+2*3-4/5#6\7=0 I 2147483647+1>0 I "abc"]"ab"&("x"_"y"="xy") I 1.5*2.5/3.75-1=0 I '0!0 I 10>9&("10"]"9"=0) W:0 "never" I $T W:0 1 I 7#3=1,-7#3=2,7\2=3 I "tail"="tail"
