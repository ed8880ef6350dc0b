;; volume: 2048
;; classes: inproc
ZL
OBT ;object calls: what each gives or raises
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c W c," -> ",e,! Q
STATE S ^A(1)=1 I 1 S %=W.Fail(-2147467259)
 Q
TRAP N $ET S $ET="W $P($ZE,"":"",4,9),"" level "",$ST,"" test "",$T,"" naked "",$D(^(1)),! S $EC="""" Q" D STATE Q
SHOW(X) W X,":",$D(X)," " Q

ZS OBT
S W=$CREATEOBJECT("ZvkTest.Widget.1") W W.Where," ",$OBJREFERENCE(W),!
S V=$CREATEOBJECT("ZvkTest.Widget"),C=$CREATEOBJECT("{6A1C0B32-7E55-4C1A-9F0D-3B8E2D4C5A01}") W V.Where,C.Where,! K V,C
W "properties: " S W.Value=42,W.Name="first" W W.Value," ",W.Name," ",W.Child.Name," ",W.Child("kid").Name,!
W "default: ",W," ",W+1," ",W_"!"," ",$L(W)," ",W=42," ",W>41 I W W " true" W !
W "methods: ",W.Add(2,3)," ",W.Add(2)," ",W.Add(1,b=10)," ",W.Add(b=5,a=1)," ",W.Add(4,),!
W "chain: ",W.Child("a").Child.Child.Name,!
W "echo:" F x=0,-7,2147483647,1.5,-0.25,"","abc","01",1E20 W " ",W.Echo(x)
W !
W "types:" F t=0,1,2,3,4,5,6,7,11,17 W " ",t,"=",W.Make(t)
W !,"text: ",$A(W.Make(8),6)," ",$L(W.Make(8)),!
W "object: ",W.Make(9).Name,!
ZSETOBJ O=W.Child("obj") W "kept: ",$OBJREFERENCE(O)," ",O.Name,!
S O=W.Child("set") W "set keeps: ",$OBJREFERENCE(O)," ",O.Name,! K O
S N=5,S="s" D W.Bump(.N,.S) W "byref: ",N," ",S,!
S M=W.Matrix(2,3) W "result array: ",M,! ZW @M K @M
S A="2~2~3",A(0,0)="a",A(1,2)="z",A(2,0)="no",A(-1,0)="no",A("x")="no" S R=W.Echo(.A) W "array round trip: ",R,! ZW @R,A K @R
K A S A(1)=1,A(2)=2.5 S R=W.Echo(.A) W "no dimensions: ",R,!
S L(1)=$J("",20000),L(2)=$J("",20000)_"end" S R=W.Echo(.L) W "long: ",R," ",$D(@R)," ",$L(@R@(1))+$L(@R@(2))+$L($G(@R@(3))),! K @R
S S="" D W.Bump(.N,.L) W "long byref: ",$D(L)," ",$E(L($O(L(""),-1)),$L(L($O(L(""),-1)))-3,99999),! K L
W "empty name: ",$OBJREFERENCE($CREATEOBJECT("")),!
F c="W $CREATEOBJECT(""No.Such.Class"")","W $CREATEOBJECT(""{00000000-0000-0000-0000-000000000000}"")","W $CREATEOBJECT(""{bad"")","W $CREATEOBJECT($TR($J("""",200),"" "",""x""))" D TRY^OBT(c)
F c="W W.Nothing","W W.Add()","W W.Add(1,2,3)","W W.Add(,4)","W W.Add(""x"")","W W.Make(10)","W W.Child.Nothing.Name","S W.Where=1","W W.Add(c=1)","W W.Add(1,^2=1)" D TRY^OBT(c)
F c="W X.Name","S X=1 W X.Name","S X=$CREATEOBJECT("""") W X.Name","W $CREATEOBJECT("""")","D W.Nothing" D TRY^OBT(c)
F f=0,1 F c=-2147352575,-2147352570,-2147352565,-2147221503,-2147221502,-2147024882,-2147024809,-2146500607,-2146500606,-2146500605,-2146500604,-2147467259 D TRY^OBT("D W.Fail("_c_","_f_")")
D TRAP^OBT
S n=0 D W.Fail(-2147467259):n
W "false postcondition: done",!
K W
S Z=$CREATEOBJECT("ZvkTest.Sparse.1") K A S A=1,A(1,"k")="v",A(2)=2 W "sparse aware: ",Z.SparseAware," ",Z.Kind(.A)," ",Z.Kind("x"),!
D Z.Give(.A) W "sparse back:",! ZW A
S A="1~2",A(0)=5 W "sparse wins over dimensions: ",Z.Kind(.A),!
S Z.SparseAware=0 W "not aware: ",Z.Kind(.A) K A S A="top" W " ",Z.Kind(.A),!
