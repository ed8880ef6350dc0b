;; A call of a label (or line) that another routine lacks is trapped at the
;; caller's level, whichever way it is made (DO, GOTO, $$, with and without
;; actuals): the caller's own routine is linked again, so its code after
;; the trap calls its own labels and runs its own lines.
;; volume: 2048
ZR  ZI "ZZLF ;the routine called" ZI "ADD(A,B) Q A+B" ZS ZZLF
ZR  ZI "ZZLC ;the caller"
ZI "T(X) N $ES,$ET S $ET=""Q:$ES&$Q """"""""  Q:$ES  W $P($ZE,"""":"""")_"""" """" S $EC="""""""""" X X Q"
ZI "R(X) D T(X) D OWN W $$VAL,$T(+0),! Q"
ZI "OWN W ""own "" Q"
ZI "VAL() Q ""val """
ZS ZZLC
F X="D NOSUCH^ZZLF","D NOSUCH^ZZLF(1)","G NOSUCH^ZZLF","S R=$$NOSUCH^ZZLF","S R=$$NOSUCH^ZZLF(1)","D ADD+5^ZZLF","S R=$$ADD+5^ZZLF(1)","S R=$$NOSUCH^ZZNONE(1)" D R^ZZLC(X)
W $$ADD^ZZLF(2,3),!
