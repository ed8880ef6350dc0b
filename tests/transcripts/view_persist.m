;; volume: 2048
S ^A(1)="abc",^A(2)="def" S T=$ZBN(^A) O 63 V T S D=$ZBC(4,2,1) V D
S P=+$ZBC(3,$ZBC(4,1,3)) V P+2:0:"XYZ":3:1 V -D W ^A(2)
H
;; restart
W ^A(2),"|",^A(1),"|",$ZV($ZBN(^A),0,,5),"|",$$GLOBAL^%zvkvrfy("A",1)
