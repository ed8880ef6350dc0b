;; args:
;; volume: 2048
W $T(+1^%zvkops)
W $T(SORTS^%zvkops)
W $$SORTS^%zvkops("b","a"),$$SORTS^%zvkops(2,10),$$FMTTIME^%HOROLOG("HH.MM",3720)
D NEWPART^%zvkops W "ok"
S ^A(1)="writable" W ^A(1)
ZL %zvkops ZI "MINE()	Q 42" ZS %zvkops
W $$MINE^%zvkops
;; restart
W $$MINE^%zvkops,$D(^A(1)),$T(SYSTEM^%mlogon)
