;; The tape devices on image files: a labelled file written and read back,
;; the labels byte for byte, and a second file after the first.  TAPE
;; lists an image's entries: its length and bytes (~ a NUL, ~n a run of n
;; NULs, <n> another unprintable byte, <date> today's creation date).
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

;; Variable format with labels: $ZA shows the load point after OPEN.
O 47:("LV":0:200:::::"VOLX":"MYFILE") U 47 S s=$ZA W "ABC" W "hello, tape" S t=$ZA_" "_$ZB_" "_$ZC C 47 W s," ",t,!
D TAPE("TAPE0.img")
;; CLOSE left the tape between the last two marks: a read meets the mark.
O 47:("LV":0:200) U 47 R x S s=$ZA_" "_$ZC U 0 W "[",x,"] ",s,!
;; Rewound, a READ at the load point skips the label group.
U 47 W *5 S s=$ZA R a,b S t=$ZA_" "_$ZB_" "_$ZC R c S u=$ZA_" "_$ZC U 0 W s,"|",a,"|",b,"|",t,"|",c,"|",u,!
C 47
;; A second file goes after the first, without a volume label.
O 47:("LV":0:100:::::"":"SECOND") U 47 W *15,*11 W "more" C 47 D TAPE("TAPE0.img")
;; Reaching it: three marks forward, the labels skipped with WRITE *7.
O 47:("LVR":0:100) U 47 W *5,*12,*12,*12 S s=$ZA W *7 R a,b S t=$ZC U 0 W s,"|",a,"|",b,"|",t,! C 47
;; EBCDIC: labels and data are translated both ways.
O 48:("LSE":0:80) U 48 W "Hi there",! C 48 O 48:("LSE":0:80) U 48 W *5 R a U 48 W *5,*7 R b U 0 W a,"|",b,! C 48
;; A short volume identifier is padded to six, the file identifier to nine;
;; density letter 5 shows as "4" in HDR2.
O 49:("LS5":0:100:::::"AB":"F") U 49 W "x" C 49 D TAPE("TAPE2.img")
