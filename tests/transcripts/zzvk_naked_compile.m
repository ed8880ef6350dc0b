;; volume: 2048
W $ZZVK(4,"W 1"),",",$ZZVK(4,"S X=",0),",",$ZZVK(4,"W 1,,2"),",",$ZZVK(4,"")
S P=$ZZVK(4,"W 1",52949) W $L(P)>0,$L(P)#2,",",$ZZVK(4,"W 1")
S P=$ZZVK(4,"W /ABC,1",52950),Q=$ZZVK(4,"W /ABC,1",52949),R=$ZZVK(4,"W !,1",52950) W P'=Q,R=$ZZVK(4,"W !,1",52949),",",$ZZVK(4,"W /ABC,1",1)
W $ZZVK(4,1)
W $ZZVK(4)
S ^A(1)=1 S I=$ZZVK(10) W $L(I),",",$ZZVK(10,I)>0
S ^B(2)=2,X=$ZZVK(10,I),^(3)=3 W $D(^A(3)),$D(^B(3))
W $ZZVK(10,"abc")
W $ZZVK(10,$J("",361))
S J=I,$E(J,77)=$C(255) W $ZZVK(10,J)
W $ZZVK(10,$TR($J("",360)," ",$C(0)))>0,",",$D(^A(1))
W $ZZVK(10,1,2)
