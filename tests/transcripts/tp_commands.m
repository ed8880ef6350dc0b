;; volume: 1024
TX	TS (V) D ERR Q
ERR	W "in ERR ",$TL,! S X=1/0 Q
QT	TS  Q
QV()	TS  Q 1
TT	TS  D T2 W "back ",$TL,! TC  Q
T2	N $ET S $ET="S $EC="""" W ""trap "",$TL,! Q" S X=1/0 Q
TI	TS  W $TL
W $TL,$TR
TS  W $TL TS  W $TL TC  W $TL TC  W $TL
TC 
TRO 
TRE 
S X=5 TS (X) K X TRO 
W $TL,$D(X)
TS (X,Y):S TRE 
W $TL," ",$TR
TS (A):(S:T="id") W $TL TS * W $TL TRE 
W $TR TS  TC  W $TR
TS  TRE 
W $TL
TS ():TRANSACTIONID=$$QV W $TL
W $TL TC  W $TL
F I=1:1:255 TS 
W $TL
TS 
W $TL
F I=1:1:255 TC 
W $TL
TS ^A
TS (A,^B)
TS :X
TS W
W $TL TC 
TS  S ^G(1)=1 TRO 
W $G(^G(1))," ",$TL
D TX
W $TL
D QT
W $TL
W $$QV
W $TL
D TT
W $TL
D TI
W $TL
S ^N(1)=1 TS  S ^M(2)=2 TC  W $D(^(2))
X "TS " W $TL TC  W $TL
D TI W $TL TC  W $TL
