;; The tape record formats on image files: stream, fixed and variable
;; (ASCII and EBCDIC), each written, listed entry by entry and read back;
;; READ of a count, of one character, and block mode through the VIEW
;; buffer.
ZL
TAPE(f) N l,d,i,c S d=$$DT(),l=0 O 54:(f:"R") U 54 S l(0)="" F i=1:1:8 R *c S l(0)=l(0)_$C(c)
 F  Q:'$$E()
 C 54 U 0 F i=0:1:l W l(i),!
 Q
E() N n,s,i,c S n=$$N() Q:n<0 0 S s="" F i=1:1:n R *c S s=s_$S(c=0:"~",c<32!(c>126):"<"_c_">",1:$C(c))
 I $$N()'=n S l=l+1,l(l)="bad trailer" Q 0
 S:s="" s="*mark*" S s=$$Z(s) F  Q:s'[d  S s=$P(s,d)_"<date>"_$P(s,d,2,99)
 S l=l+1,l(l)=$J(n,5)_" "_s Q 1
N() N c,i,n S n=0 F i=0:1:3 R *c Q:$ZC  S n=n+(c*$P("1,256,65536,16777216",",",i+1))
 Q $S($ZC:-1,1:n)
Z(s) N o,i,k,c S o="",k=0 F i=1:1:$L(s)+1 S c=$E(s,i) S:c="~" k=k+1 I c'="~" S:k o=o_$S(k>3:"~"_k,1:$E("~~~",1,k)),k=0 S o=o_c
 Q o
DT() N h,y,n S h=+$H,y=1841 F  S n=$S(y#4:365,y#100:366,y#400:365,1:366) Q:h'>n  S h=h-n,y=y+1
 Q $S(y<2000:" ",1:y\100-20)_$E(y#100+100,2,3)_$E(h+1000,2,4)
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

;; Stream: terminators are data; the last block is filled with NULs.  Each
;; file below is written from the load point (WRITE *5).
O 47:("S":0:16) U 47 W "line one",!,"two",!,"xy" C 47 D TAPE("TAPE0.img")
;; A line ends at LF (CR dropped); an unended last line is kept; $X/$Y.
O 47:("S":0:16) U 47 W *5 R a,b,c S s=$ZC R d S t=$ZC_" "_$ZA U 0 W a,"|",b,"|",c,"|",s,"|",d,"|",t,! C 47
O 47:("S":0:16) U 47 W *5 R a#3,b#9,*c,d S s=$X_","_$Y U 0 W a,"|",b,"|",c,"|",d,"|",s,! C 47
;; An explicit terminator: a partial match is data.
O 47:("S":0:32:"XYZ") U 47 W *5 W "abXYcdXYZefXXYZg" C 47
O 47:("S":0:32:"XYZ") U 47 W *5 R a,b,c U 0 W a,"|",b,"|",c,! C 47
;; Fixed: records of the record length; the last block is short.
O 47:("F":4:12) U 47 W *5 W "abcdefghij" C 47 D TAPE("TAPE0.img")
O 47:("F":4:12) U 47 W *5 R a,b#2,c,*d,e,f S s=$ZC U 0 W a,"|",b,"|",c,"|",d,"|",e,"|",f,"|",s,! C 47
;; Variable ASCII: four digits of length + 4; "^" and NULs close a block.
O 47:("V":0:16) U 47 W *5 W "ABC" W "defgh" W "" W "ijk" C 47 D TAPE("TAPE0.img")
O 47:("V":0:16) U 47 W *5 R a,b,c,d,e S s=$ZC U 0 W a,"|",b,"|",c,"|",d,"|",e,"|",s,! C 47
;; Variable EBCDIC: binary block and record lengths, blocks written short.
O 47:("VE":0:16) U 47 W *5 W "ABC" W "de" W "fghij" C 47 D TAPE("TAPE0.img")
O 47:("VE":0:16) U 47 W *5 R a,b,c,d S s=$ZC U 0 W a,"|",b,"|",c,"|",d,"|",s,! C 47
;; Mode N: NULs are data.
O 47:("SN":0:16) U 47 W *5 R *a,*b,c#6 U 0 W a,",",b,",",$L(c),! C 47
;; Block mode: WRITE *4 writes the VIEW buffer as a block, *6 reads one.
O 63 V 0:0:"block data":10:1 O 48:("B":0:16) U 48 W *4,*3 C 48 D TAPE("TAPE1.img")
V 0:0:"----------":10:1 O 48:("B":0:16) U 48 W *5,*6 S s=$ZB U 0 W $V(0,0,10,1),"|",s,! C 48 C 63
;; WRITE *5 while writing ends the file first; $ZA then shows the load point.
O 49:("S":0:16) U 49 W "abc",*5 S s=$ZA R x S t=$ZA_" "_$ZC C 49 W s,"|",x,"|",t,! D TAPE("TAPE2.img")
;; OPEN of an open tape ends the file being written, where the tape stands.
O 49:("S":0:16) U 49 W "def" O 49:("S":0:16) U 49 W *5 R x,y S s=$ZC C 49 W x,"|",y,"|",s,! D TAPE("TAPE2.img")
;; Spacing: forward and back over blocks and marks.
O 49:("S":0:4) U 49 W *5 W "aaaabbbbcccc" C 49
O 49:("S":0:4) U 49 W *5,*2,*2 R *a W *1,*1 R *b W *5,*12 R *c S s=$ZA_" "_$ZC W *11,*11,*1 R *d C 49 W $C(a,b),"|",c,"|",s,"|",$C(d),!

