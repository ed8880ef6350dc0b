;; args: +ZVKIXX +STAPSIZE=128
;; volume: 2048
W ^NOSUCH(1)
W $NA(^(1))
S ^X(1)=1 W ^X(1,2)
S ^X($J("",251))="longest" W $L($O(^X(1))),"|",^X($J("",251))
S ^X($J("",252))=1
S ^X("")=1
S ^X(1,"",2)=1
W $D(^X(""))
W $O(^X("")),"|",$O(^X(""),-1)="",$L($Q(^X(1)))
S ^X($C(0))=1
S ^X("a"_$C(0)_"b")=1
S N=0,E="S N=N+1,$EC=""""" F L=1:1:12 F P=1:1:L S K=$TR($J("",L)," ","a"),$E(K,P)=$C(0) X "N $ET S $ET=E S ^X(K)=1"
W N,"|",$O(^X($J("",251)))="",!
K ^X("")
S ^X(2)=$J("",40000)
W ^|"QQQ"|X(1)
W ^|"MGR,"|X(1)
W ^|"MGR,SY"|X(1)
W ^|"MGR","SYSX"|X(1)
W ^|"MGR,SYS","SYS"|X(1)
W ^|"1GR"|X(1)
W ^|"   "|X(1)
W ^|"M"|X(1)
W ^|"","SYS"|X(1)
W ^|"MGR","ABC"|X(1)
W ^|"MGR","SYS"|X(1),"|",^|"mgr"|X(1),"|",^|""|X(1),"|",^|"MGR,SYS"|X(1),"|",$ZR
W ^$JOB(1)
S ^$ZZ(1)=1
K ^$ZZ
W $D(^$JOB)
W ^$JOB($J("",255))
W $D(^$JOB($J("",254)))
W $O(^X(1),2)
F I=1:1:10 S ^E(I)=I I I=5 S ^E($C(0))=1
W $O(^E(""),-1),"|",$D(^E(6)),"|",^E(5)
S ^E(1)=1 W ^E(1)+^E(2)
