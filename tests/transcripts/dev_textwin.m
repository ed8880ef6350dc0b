;; Text windows on the console: each line opens a window screen over the
;; X3.64 space, runs window controls (their escape sequences are the raw
;; bytes below), ends the screen and then shows the statuses ($DEVICE)
;; and $X/$Y that the controls left.
U 1::"ZWINTERM" W /INIT("X3.64-1979") S a=$DEVICE W /WOPEN(1,2,2,10,40,"F") S b=$DEVICE W /WUSE(1) S c=$DEVICE W "abc" S x=$X,y=$Y W /END W !,"init ",a," open ",b," use ",c," $X,$Y ",x,",",y,!
U 1::"ZWINTERM" W /INIT("TCP") S a=$DEVICE W /WOPEN(1,2,2,10,40,"F") W !,"TCP ",a," no screen ",$DEVICE,!
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/WOPEN(1,2,2,2,40,"F") S a=$DEVICE W /WOPEN(1,2,2,5,10,"") S b=$DEVICE W /WOPEN(1,2,2,5,10,"") S c=$DEVICE W /WUSE(7) S d=$DEVICE W /WCLOSE(7) S e=$DEVICE W /WOPEN(1) S f=$DEVICE W /END W !,"framed h=2 ",a," new ",b," again ",c," use 7 ",d," close 7 ",e," count ",f,!
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/WOPEN(12,0,0,3,3,"F"),/WUSE(12),/WGETCW S k=$KEY W /END W !,"current ",k,!
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/WOPEN(1,0,0,3,10,""),/WOPEN(2,0,5,3,10,""),/WUSE(1),"one",/WUSE(2),"two",/WCLOSE(2),/WGETCW S k=$KEY W /END W !,"after close ",k,!
U 1::"ZWINTERM" W /INIT("X3.64-1979")
W "prompt in window 0",/CUU,/DL,/END,!,$DEVICE,!
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/WOPEN(1,0,0,4,12,"F"),/WUSE(1),/WWR(1),"abcdefghijklmno" S x=$X,y=$Y W /WT("Ti",1,1),/CUP(2,3),/WCSGR(7,0),/WSCROFF,"hidden",/WDSP,# S z=$X_","_$Y W /WMOVE(5,5),/WUNDSP,/END W !,"wrap ",x,",",y," after # ",z,!
U 1::"ZWINTERM" W /INIT("X3.64-1979"),/CUP(99,1) S a=$DEVICE W /ED(7) S b=$DEVICE W /SGR(3) S c=$DEVICE W /WT("x",0,9) S d=$DEVICE W /ZXYMODE(1),/CUR(9) S e=$DEVICE W /END S f=$DEVICE W /END S g=$DEVICE W !,"refused ",a,b,c,d,e," end ",f," again ",g,!
