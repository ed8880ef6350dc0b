;; volume: 2048
;; classes:
ZL
OLT ;the command object from M in its own program
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c W c," -> ",e,! Q
ADD(a,b) Q a+b
TWICE(x) S x=x*2 Q
OUT U 64 S R=O.XECUTE(L) U 0 Q
PAGE W "<p>",X,"</p>" Q

ZS OLT
W "nothing registered, RUN: ",$&OLE.RUN(),!
W "INIT: ",$&OLE.INIT("OLTLONGNAME","XECUTE^X","HTMLLABEL"),!
W "device 64 not open, RUN: ",$&OLE.RUN(),!
D &OLE.STOP
W "INIT: ",$&OLE.INIT("%zvkole","XECUTE","HTML"),!
S O=$GETOBJECT("volume") W "found by name: ",$D(O),!
O 64
F L="W ""hello""","W $IO","S K=$G(K)+1 W K","S K=$G(K)+1 W K","W $C(65,66),!,""C""" D OUT^OLT W L," -> [",R,"]",!
S X="page" U 64 S R=O.HTML("PAGE^OLT") U 0 W "HTML: ",R,!
W "by value: ",O.DO("ADD^OLT",2,3),!
S N=21 D O.DO("TWICE^OLT",.N) W "by reference: ",N,!
S R=O.XECUTE("W NOSUCH")
D TRY^OLT("S R=O.DO(""LAB^"")")
D TRY^OLT("S R=O.DO()")
D TRY^OLT("S R=O.XECUTE(""W 1"",2)")
K O
D &OLE.STOP
D TRY^OLT("S O=$GETOBJECT(""volume"")")
W "withdrawn, RUN: ",$&OLE.RUN(),!
