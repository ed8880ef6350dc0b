;; Inclusive NEW and formals of many names in one level: the first swaps
;; are held in the level's record, which grows, and the rest in save nodes;
;; every name comes back, in the order of the saves, after QUIT, after an
;; error unwound to a trap, after an argumentless KILL, and through name
;; indirection.
;; volume: 4096
ZL
SET	F I=1:1:16 S @("V"_I)=I
	Q
SUM()	N S,I S S="" F I=1:1:16 S S=S_$G(@("V"_I),"u")_","
	Q S
MANY(A,B,C)	N V1,V2,V3,V4,V5,V6,V7,V8 N V9,V10,V11,V12,V13,V14,V15,V16 D SET
	N V1 S V1="twice" N V1 S V1="thrice"
	W $$SUM()," ",A,B,C,!
	Q
ERR(A)	N V1,V2,V3,V4,V5,V6,V7,V8,V9,V10,V11,V12,V13,V14,V15,V16 D SET
	N V3 S V3="again" W 1/0
	Q
KILL(A)	N V1,V2,V3,V4,V5,V6,V7,V8,V9,V10,V11,V12,V13,V14,V15,V16 D SET
	K  W $D(V1),$D(A)
	Q
IND	N X F X="V2","V4","V15" N @X S @X="ind"
	W $$SUM(),!
	Q
TRAP	N $ET S $ET="W ""trap:"",$$SUM(),! S $EC="""""
	D ERR(1)
	Q
REC(N)	N V1,V2,V3,V4,V5,V6,V7 S V1=N Q:N=0 0
	Q $$REC(N-1)+V1

K  F I=1:2:16 S @("V"_I)="o"_I
W $$SUM(),!
D MANY(1,2,3) W $$SUM(),!
D TRAP W $$SUM(),!
D KILL(5) W " ",$$SUM(),!
D IND W $$SUM(),!
W $$REC(200)," ",$$SUM(),!
