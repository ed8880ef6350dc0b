;; Text windows on the console: 20000 lines written into a framed window
;; that scrolls, then 2000 windows shown over each other and closed.  Only
;; changed cells are sent, so the cost is the refresh of each scroll.
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/WOPEN(1,2,2,20,60,"F"),/WUSE(1) F i=1:1:20000 W "line ",i,!
F i=2:1:2001 W /WOPEN(i,i#10,i#30,10,40,"F"),/WUSE(i),"window ",i I i>3 W /WCLOSE(i-2)
W /END
