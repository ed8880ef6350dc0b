;; args: +ZVKIXX +STAPSIZE=256
;; volume: 2048 --rtnorder=swapped
; The group keeps routines only in the swapped byte order: ZLOAD and $TEXT
; read them, but this machine cannot run them.
ZR  ZI "SW ;other order" ZI " W ""not run"",! Q" ZI "F(X) Q X+1"
ZS SW
ZL SW ZP
W $T(+1^SW),"|",$T(F^SW),!
D ^SW
W $$F^SW(1)
