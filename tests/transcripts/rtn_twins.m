;; args: +ZVKIXX +STAPSIZE=256
;; volume: 2048 --rtnorder=both
; The group keeps each routine in both byte orders: the job runs the copy in
; its own order, ZLOAD and $TEXT read it, and a second save replaces both.
ZR  ZI "TW ;two orders" ZI " W ""run "",$$F(3),! Q" ZI "F(X) Q X*2+$L(""abc"")" ZI "G() S Y=1 F I=1:1:5 S Y=Y*I" ZI " Q Y"
ZS TW
D ^TW W $$F^TW(10),"|",$$G^TW,!
ZL TW ZP
W $T(+1^TW),"|",$T(G+1^TW),"|",$T(+6^TW),"|",!
ZR  ZI "TW ;second" ZI " W ""again"",! Q" ZS TW
D ^TW W $T(+1^TW),!
H
;; restart
D ^TW W $T(+2^TW),!
; A save without the full source keeps the comment in both copies.
ZR  ZI "TW ;kept" ZI " W ""third"",! Q" ZI " ;; gone" ZS TW:8 D ^TW W $T(+1^TW),"|",$T(+3^TW),"|",!
ZR  ZS TW
D ^TW
W $T(+1^TW),"|",!
