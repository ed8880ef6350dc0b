;; args: +ZVKIXX +STAPSIZE=256
;; volume: 2048
ZL
R ;stored routine R
 W "hello from R",!
 Q
F(X) Q X*2
A W "at A" Q

ZS R
ZP
D ^R W $$F^R(21),! D A^R W !
W $T(+1^R),"|",$T(F^R),"|",$T(F+1^R),"|",$T(+6^R),"|",$T(Z^R),"|",!
ZR  ZP
ZL R ZP
ZR  ZI "S() Q ""first""" ZS S
W $$^S() ZR  ZI "S() Q ""second""" ZS S W $$^S()
D ^NOSUCH
ZL NOSUCH
W $T(^NOSUCH),"|",$$^S(),!
ZR  ZI "T() Q 1" ZS T ZR  ZS T
W $$^T()
W $T(^T),"|",$T(^S),!
H
;; restart
ZL R
ZP
D ^R W $$F^R(4),! D A^R W !
W $$^S(),"|",$T(^S),"|",$T(+3^R),!
W $$^T()
