ZL
F() S CALLED=1 Q "f"
G() Q $ST(1)_"/"_$ST(1,"PLACE")_"/"_$ST(-1)_"/"_$ST(0,"PLACE")
E() W $ST(1,"ECODE"),"|",$ST(1) Q 1

S X=1,CALLED=0 W $G(X,$$F()),CALLED
K X S CALLED=0 W $G(X,$$F()),CALLED
W $ST(-1),$ST(0),"|",$ST(1),"|",$ST(1,"MCODE"),"|",$ST(-2)
W $$G()
X "W $$G()"
X "W $ST(1),"" "",$ST(1,""MCODE"")"
W $ST(0,"place"),"|",$ST(0,"XXXXX")
W $S(0:1,1:$$F()),$S($$F()="f":2)
W $T(+0),"|",$T(G)
