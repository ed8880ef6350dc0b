;; Devices 31-37 as terminal windows without a display, and the video
;; functions on their screens: characters, attributes, rectangles and
;; refusals, the terminal's replies read back, cut and over-long sequences.
;; Image input, no echo, no escape keys: the replies come back as bytes.
O 31:(::::8388609:64::::"Log"::25*256+100) U 31 W "Hello",!,"World" S X=$X,Y=$Y U 0 W X,",",Y,!
U 31 S B=$J("",12),R=$&ZVK.READVIDEO(.B,0,0,0,5,2,0) U 0 W R,"|",B,"|",$L(B),!
U 31 W $C(27)_"[1;31;44m","X",$C(27)_"[0m" S B=$J("",4),R=$&ZVK.READVIDEO(.B,0,5,1,2,1,2) U 0 W R,"|",$E(B),$A(B,2),"|",$A(B,3),",",$A(B,4),!
U 31 S R=$&ZVK.WRITEVIDEO("ab"_$C(65,30),0,2,3,2,1,2),B=$J("",2),R2=$&ZVK.READVIDEO(.B,0,2,3,2,1,0),C=$J("",2),R3=$&ZVK.READVIDEO(.C,0,2,3,2,1,1) U 0 W R,R2,R3,"|",B,"|",$A(C,1),",",$A(C,2),!
U 31 S R=$&ZVK.WRITEVIDEO("xyz",0,97,24,3,1,0),B=$J("",3),R2=$&ZVK.READVIDEO(.B,0,97,24,3,1,0) U 0 W R,R2,"|",B,!
U 31 S R=$&ZVK.WRITEATTR(16*4+15,0,0,0,5,1),B=$J("",6),R2=$&ZVK.READVIDEO(.B,0,0,0,6,1,1) U 0 W R,R2,"|" F i=1:1:6 W $A(B,i)," "
W !
;; Refused: a buffer shorter than the rectangle (left as it was), bounds
;; outside the 100 x 25 screen or past the buffer's last column.  An
;; unknown kind copies nothing.
U 31 S B=$J("",4),R=$&ZVK.READVIDEO(.B,0,0,0,5,1,0),R2=$&ZVK.READVIDEO(.B,0,0,0,2,2,2) U 0 W R,R2,"|",B,"|",!
U 31 F a="0,0,100,1,0","0,24,1,1,0","0,0,101,1,0","0,0,1,26,0","-1,0,1,1,0","0,-1,1,1,0","0,0,0,1,0","0,0,1,0,0","99,0,2,1,0","0,0,5,1,9" S B=$J("",200) X "S R(a)=$&ZVK.READVIDEO(.B,0,"_a_")" S R(a)=R(a)_$S(B=$J("",200):" same",1:" read")
U 0 S a="" F  S a=$O(R(a)) Q:a=""  W a," -> ",R(a),!
U 31 K R F a="""abc"",0,0,0,2,2,0","""abcd"",0,0,0,2,2,0","""ab"",0,0,0,1,1,2","""abcd"",0,-1,0,1,1,0" X "S R(a)=$&ZVK.WRITEVIDEO("_a_")"
U 31 F a="""abc""","256","""""","-1","""007""","255","0" X "S R(a)=$&ZVK.WRITEATTR("_a_",0,0,0,1,1)"
U 0 S a="" F  S a=$O(R(a)) Q:a=""  W a," -> ",R(a),!
;; The principal device is no terminal window here.
S B=$J("",1) W $&ZVK.READVIDEO(.B,0,0,0,1,1,0),$&ZVK.WRITEVIDEO("x",0,0,0,1,1,0),$&ZVK.WRITEATTR(7,0,0,0,1,1),!
;; Replies: device attributes and the cursor position go into the
;; type-ahead, to be read like keys.
U 31 W $C(27)_"[c",$C(27)_"[3;5H",$C(27)_"[6n" S S="" F  R *C:0 Q:C<0  S S=S_$C(C)
U 0 W $TR(S,$C(27),"~"),!
;; A sequence cut across writes anywhere still works.  With no right
;; margin long sequences pass whole: a parameter list keeps its first 18
;; parameters, so a cursor position with more does nothing and SGR takes
;; the first 18 (underline, shown as blue) without the red at the end.
U 31:0 W $C(27) W "[" W "12;4" W "0H",$C(27),"[6n" S S="" F  R *C:0 Q:C<0  S S=S_$C(C)
U 0 W $TR(S,$C(27),"~"),!
U 31 S P="" F i=1:1:200 S P=P_"7;"
U 31 W $C(27)_"["_P_"5H",$C(27),"[6n" S S="" F  R *C:0 Q:C<0  S S=S_$C(C)
U 0 W $TR(S,$C(27),"~"),!
U 31 S P="" F i=1:1:39 S P=P_"4;"
U 31 W $C(27)_"["_P_"31m","U",$C(27),"[0m" S B=$J("",2),R=$&ZVK.READVIDEO(.B,0,39,11,1,1,2) U 0:80 W R,"|",$E(B),$A(B,2),!
;; Replies past the 255 bytes the type-ahead holds are lost.
U 31 F i=1:1:40 W $C(27),"[c"
U 31 S N=0 F  R *C:0 Q:C<0  S N=N+1
U 0 W N,!
;; A READ with a time-out ends; one without could never end.
U 31 R X:0 S T=$T U 0 W T,"|",X,"|",!
U 31 R X
W $IO,!
;; CLOSE takes the window away; OPEN again gets a new 80 x 24 screen, and
;; a size of 0 gives one row and one column.
C 31 S B=$J("",1) W $&ZVK.READVIDEO(.B,0,0,0,1,1,0),"|",$IO,!
O 31 U 31 S B=$J("",81),R=$&ZVK.READVIDEO(.B,0,0,0,80,1,0),R2=$&ZVK.READVIDEO(.B,0,0,0,81,1,0),R3=$&ZVK.READVIDEO(.B,0,0,23,1,1,0),R4=$&ZVK.READVIDEO(.B,0,0,24,1,1,0) U 0 W R,R2,R3,R4,!
O 33:(:::::::::::0) U 33 W "q" S B=$J("",2),R=$&ZVK.READVIDEO(.B,0,0,0,1,1,0),R2=$&ZVK.READVIDEO(.B,0,0,0,2,1,0),R3=$&ZVK.READVIDEO(.B,0,0,0,1,2,0) U 0 W R,R2,R3,"|",B,"|",!
;; Each window keeps its own screen.
O 32 U 32 W "thirty-two" U 31 W "31" S B=$J("",3),R=$&ZVK.READVIDEO(.B,0,0,0,3,1,0) U 32 S C=$J("",3),R2=$&ZVK.READVIDEO(.C,0,0,0,3,1,0) U 0 W R,R2,"|",B,"|",C,! C 31,32,33
