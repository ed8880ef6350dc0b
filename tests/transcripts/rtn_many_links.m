;; Forty routines called in turn, more than the job remembers links of:
;; each call runs its own routine's code, and a routine saved anew while
;; the others are remembered runs its new code at the next call.
;; volume: 2048
F I=1:1:40 ZR  ZI "F() Q "_I ZS @("L"_I)
S S=0 F R=1:1:3 F I=1:1:40 X "S S=S+$$F^L"_I_"()"
W S
ZR  ZI "F() Q 1000" ZS L17
S S=0 F I=1:1:40 X "S S=S+$$F^L"_I_"()"
W S
