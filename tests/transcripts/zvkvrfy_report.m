;; volume: 2048 --empty
;; load: %zvkvrfy
F I=1:1:300 S ^G(I)=$J(I,40),^H(I,"x")=I
S ^L(1)=$J("",3000)
D ^%zvkvrfy
D ALL^%zvkvrfy()
D GLOBAL^%zvkvrfy("G")
W $$GLOBAL^%zvkvrfy("G",1),"|",$$ALL^%zvkvrfy(0,1)
D GLOBAL^%zvkvrfy("NONE")
S T=$ZBN(^G) O 63 V T S D2=$ZBC(4,2,2) V D2 V 1012:0:999:4 V -D2
V 1 V D2:0:0:1 V -1
D ALL^%zvkvrfy(0)
W $$GLOBAL^%zvkvrfy("G",1),"|",$$GLOBAL^%zvkvrfy("H",1),"|",$$ALL^%zvkvrfy(,1)
D ALL^%zvkvrfy(7)
