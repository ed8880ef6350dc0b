;; args: +ZVKIXX +STAPSIZE=1024
;; volume: 4096
ZR  ZI "BIG ;big routine" F I=1:1:400 ZI "L"_I_"() Q "_I_"*3 ; line "_I
ZS BIG
W $$L1^BIG(),"|",$$L200^BIG(),"|",$$L400^BIG(),"|",$T(L399^BIG),"|",$T(+401^BIG),"|",$T(+402^BIG),!
ZR  ZI "C ;;first" ZI " ; comment" ZI " S X=1" ZI " ;; doubled" ZI "D S Y=2" ZI " ; c2" ZI " Q"
ZS C:2
W $T(+1^C),"|",$T(+2^C),"|",$T(+3^C),"|",$T(+4^C),"|",$T(D^C),"|",$T(+6^C),"|",$T(+7^C),!
ZS C:8
ZS C
ZL C ZP
ZR  ZI "C ;;first" ZI " ; comment" ZI " S X=1" ZI " ;; doubled" ZI "D W ""ran D"",! Q" ZI " ; c2" ZI " Q"
ZS C:4
W $T(+1^C),"|",$T(+2^C),"|",$T(+4^C),"|",$T(+6^C),! D D^C
F I=1:1:300 ZR  ZI "N"_I_"() Q "_I X "ZS N"_I
S OK=0 F I=1:1:300 X "S OK=OK+($$^N"_I_"()=I)"
W OK,!
ZR  ZI "%Z() Q ""pct""" ZS %Z
ZR  ZI "A0() Q ""a0""" ZS A0
W $$^%Z(),$$^A0(),!
F I=2:2:300 ZR  X "ZS N"_I
S OK=0 F I=1:1:300 X "S OK=OK+($T(^N"_I_")'="""")"
W OK,!
H
;; restart
S OK=0 F I=1:2:300 X "S OK=OK+($$^N"_I_"()=I)"
W OK,"|",$T(^N2),"|",$T(^N299),!
W $$L333^BIG(),"|",$T(+401^BIG),"|",$$^%Z(),!
ZL BIG W $T(+401),! ZR
ZL C ZP
