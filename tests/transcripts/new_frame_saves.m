;; The values that formal parameters and NEW take out at a level come back
;; when it ends, in the reverse order of the saves: more formals than a
;; level keeps in place, a name NEWed again at the same level and inside an
;; exclusive NEW, NEW of a name the caller passed by reference, an
;; argumentless KILL and a KILL of everything inside the level, and errors
;; that leave several such levels at once through $ETRAP and $ZTRAP.
S7(A,B,C,D,E,F,G)	N H,I S H=A_B_C_D_E_F_G,I=H W H Q
TW(X)	N X S X="tw" N (X,R) S X=X_"2" W X N X S X="in" W X Q
BR(Y)	N Y S Y="br" W Y Q
KA(X)	N Z S Z=1 K  S X="after" W X Q
KV(X,Y)	N A,B S A=X,B=Y K X,A Q $G(A)_"/"_$G(X)_"/"_Y
DEEP(N)	N A,B S A=N,B=N I N=0 W 1/0
	D DEEP(N-1) Q
TRAP	N $ES,$ET S $ET="Q:$ES  W ""tx "",A,"" "",B S $EC=""""" D DEEP(3) Q
ZT	S $ZT="ZTX" D ZT2(5) Q
ZT2(A)	N B S B=A D ZT3(A-1) Q
ZT3(A)	N B,C S B=A,C=A W 1/0 Q
ZTX	W "ztx ",A," ",B," ",C S $EC="" Q
S (A,B,C,D,E,F,G,H,I)="o" D S7(1,2,3,4,5,6,7) W " ",A,B,C,D,E,F,G,H,I
S X="x0",R="r0" D TW(1) W " ",X," ",R
S Y="y0" D BR(.Y) W " ",Y
S X="kx",Z="kz",W="kw" D KA(.Q) W " ",X," ",Z," ",$D(W)," ",Q
S X="vx",A="va" W $$KV(1,2)," ",X," ",A
S A="ta",B="tb" D TRAP W " ",A," ",B
S A="za",B="zb",C="zc" D ZT W " ",A," ",B," ",C
