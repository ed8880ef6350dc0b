;; volume: 2048
;; second: 1024
W $$ADD^%zvkrepl("R","MGR,APP"),$$ADD^%zvkrepl("S","APP,MGR")
S ^R(1)="one",^R(2,"x")=2 W ^|"APP"|R(1),"|",^|"APP"|R(2,"x")
S ^|"APP"|R(3)=3 W $D(^R(3))
K ^R(1) W $D(^|"APP"|R(1)),$D(^R(2))
S ^S=7,^T=1 W ^|"APP"|S,"|",$D(^|"APP"|T)
D SHOW^%zvkrepl
;; restart
S ^R(4)=4 W ^|"APP"|R(4),"|",$$DROP^%zvkrepl("R"),"|",$$DROP^%zvkrepl("R")
S ^R(5)=5,^S(1)=1 W $D(^|"APP"|R(5)),$D(^R(5)),^|"APP"|S(1)
;; restart
S ^R(6)=6,^S(2)=2 W $D(^|"APP"|R(6)),^|"APP"|S(2),$$LOAD^%zvkrepl
W $$ADD^%zvkrepl("R","MGR,XYZ"),"|",$$ADD^%zvkrepl("1R","MGR,APP"),"|",$$ADD^%zvkrepl("R","MGR")
S A=$ZZVK(223) W $L(A),",",$A(A,3)
W $ZZVK(223,$C(10,0,1,0,0,0,0,0,0,0)),",",$ZZVK(223,$C(2,0,1,0,0,0,0,0,0,0)),",",$ZZVK(223,$C(6,0,1,0,0,0,0,0,1,0,0,0,0,0))
S ^S(3)=3 W ^|"APP"|S(3)
W $ZZVK(223,$J("",601))
