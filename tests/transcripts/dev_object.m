;; The object device 46: each job opens it for itself; output is discarded
;; with only $X and $Y following it; READ returns nothing at once.
ZL
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

;; USE before OPEN, and after CLOSE, is NOPEN with the device's number; the
;; device takes no parameters; OPEN of a device the job holds is kept.
F c="U 46","O 46:(1)","O 46 U 46:(1)","C 46:(1)","O 46::3","O 46 U 46 U 0 C 46 U 46","C 46 C 46" D TRY(c)
;; $X and $Y: text advances $X, WRITE ! starts a new line, an LF inside
;; text moves neither, WRITE # goes home.
O 46 U 46 W "abc" S x=$X,y=$Y W ! S x1=$X,y1=$Y W "a",$C(10),"b" S x2=$X,y2=$Y W # S x3=$X,y3=$Y U 0 W x,",",y,";",x1,",",y1,";",x2,",",y2,";",x3,",",y3,!
U 46 W *65,*66,*10 S x=$X,y=$Y U 0 W x,",",y,!
U 46 S $X=10,$Y=3 W "ab" S x=$X,y=$Y U 0 W x,",",y,!
;; A second OPEN keeps the job's record and its $X.
U 46 W "xyz" O 46 S x=$X,io=$IO U 0 W x,",",io,!
;; READ: empty at once; $TEST left alone without a time-out, 0 with one;
;; READ * gives 0 without a time-out and -1 with one.
I 1 U 46 R X S t=$T,x=X R Y:5 S t2=$T,y=Y R *Z S z=Z R *W:2 S w=W,t3=$T U 0 W t,"[",x,"]",t2,"[",y,"]",z,",",w,",",t3,!
I 0
U 46 R X S t=$T U 0 W t,!
;; CLOSE of the current device makes the principal device current again,
;; and a new OPEN starts at column 0.
U 46 C 46 W $IO,!
O 46 U 46 S x=$X U 0 W x,! C 46
