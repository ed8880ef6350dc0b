;; volume: 2048
ZL
OBJ ;job objects
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c W c," -> ",e,! Q
DEEP() Q $J.dstack
DEEPER() Q $$DEEP()

ZS OBJ
W "levels: ",$J.dstack," ",$$DEEP^OBJ()," ",$$DEEPER^OBJ(),!
W "priority: ",$J.priority S $J.priority=7 W " ",$J.priority S $J.Priority=65537 W " ",$J.PRIORITY,!
S P=$J.partsize,$J.partsize=P+1024 W "partition: ",$J.partsize-P,! S $J.partsize=P
S $J.totinter="12abc" W "text as number: ",$J.totinter,!
W "read only: ",$J.waitqid," ",$J.waitque,!
F c="S $J.dstack=3","S $J.waitqid=1","W $J.nothing","W $J.priority(1)","S $J.priority(1)=2" D TRY^OBJ(c)
