;; volume: 2048
;; classes: inproc
ZL
LSET ;sets of local variables; a set lasts until the level that entered it ends
SEE(%zvkcsS) W $&ZVK.LOCALSET(%zvkcsS) W %zvkcsS,": ",$D(X),$D(Y)," shared ",$G(%zvkcsQ)," " S Y=%zvkcsS Q
SHOW(%zvkcsS) W $&ZVK.LOCALSET(%zvkcsS) W " ",%zvkcsS,": " ZW  Q
NEWS N X S X="new" W $&ZVK.LOCALSET("n") N Y S X="n",Y="n" W " in n: ",X,Y Q
NEWX N (%zvkcsQ) W $&ZVK.LOCALSET("n") W " in n: ",$D(X) S Z="n" Q
BR(A) S A=A+1 W $&ZVK.LOCALSET("r") W " formal in r: ",$D(A) S A="r" Q
BR2(A,Z) S A=A_"!" Q
ACT S X="act" D BR2(.X,$&ZVK.LOCALSET("r")) W " r: ",$D(X),A Q
ERR W $&ZVK.LOCALSET("e") S X="e" S Y=1/0 Q
TRAP N $ET S $ET="S $EC="""" W "" trapped on e: "",X Q" D ERR Q
USE N $ET S $ET="S $EC="""" W "" "",$P($ZE,"":"",4,5)" W $&ZVK.LOCALSET("u") W $&ZVK.LOCALSET(""),"|" Q
FREE W $&ZVK.LOCALSET("f") S X="f" W " free now: ",$&ZVK.LOCALFREE("f") Q
KILL W $&ZVK.LOCALSET("k") S X="k" K  W " after K: ",$D(X),$D(%zvkcsQ) Q
BIG W $&ZVK.LOCALSET("b") F I=1:1:300 S B(I)=$J(I,30)
 Q
OBJ W $&ZVK.LOCALSET("o") S C=%zvkcsW.Child,D(1)=C W " in o: ",%zvkcsW.Objects Q
RET() W $&ZVK.LOCALSET("x") S X="x" Q $D(Y)
OUTER(%zvkcsK) N %zvkcsI,I S %zvkcsI="outer",I="i" D INNER(%zvkcsK) W " outer sees: ",$G(%zvkcsI),$D(I) Q
INNER(%zvkcsK) W $&ZVK.LOCALSET("in") S X="in",%zvkcsJ="j" X %zvkcsK W " in: ",$D(X),$D(%zvkcsI),$D(%zvkcsJ),$D(%zvkcsK) Q

ZS LSET
S X="home",Y="home",%zvkcsQ="q"
D SEE^LSET("a") W "back: ",X,Y,!
D SEE^LSET("a") D SEE^LSET("b") W "back: ",X,Y,!
D NEWS^LSET W " back: ",X,$D(Y) D SHOW^LSET("n") W !
D NEWX^LSET W " back: ",X,Y D SHOW^LSET("n") W !
S X=1 D BR^LSET(.X) W " back: ",X D SHOW^LSET("r") W !
D ACT^LSET W " back: ",X,!
D TRAP^LSET W " back: ",X,!
D USE^LSET W " back: ",X,!
W $&ZVK.LOCALFREE(""),!
W $P($ZE,":",4,5),!
D FREE^LSET W " back: ",X," again: " D SEE^LSET("f") W !
D KILL^LSET W " back: ",X,$D(%zvkcsQ),!
S M=$S D BIG^LSET W $S<(M-10000)," " W $&ZVK.LOCALFREE("b")," ",M-$S<200,!
W $&ZVK.LOCALFREE("b"),$&ZVK.LOCALFREE("none"),!
S %zvkcsW=$CREATEOBJECT("ZvkTest.Widget") D OBJ^LSET W " back: ",%zvkcsW.Objects," freed: ",$&ZVK.LOCALFREE("o")," ",%zvkcsW.Objects,!
W $$RET^LSET()," back: ",X,!
D OUTER^LSET("K") W " back: ",$D(%zvkcsQ),!
D OUTER^LSET("K (X)") W !
D OUTER^LSET("K %zvkcsI") W !
W $&ZVK.LOCALSET("d") S X="d"
W X,!
