;; Calls of a routine of many code blocks (the client server's own routine
;; has 17), whose link the job remembers as it does a short routine's: the
;; same call sites after the routine was saved anew with other code and
;; its labels on other lines, and after it went.
;; volume: 2048
ZR
F I=1:1:150 ZI "L"_I_"() Q """_$TR($J("",150)," ","x")_I_""""
ZI "V() Q ""one"""
ZS LONG
ZL
M ;caller
RUN(N) N I,R S R="" F I=1:1:N S R=R_$$V^LONG_$E($$L3^LONG,$L($$L3^LONG))_$L($$L3^LONG)_" "
 Q R

ZS M
W $$RUN^M(3),!
ZR
F I=1:1:60 ZI " ;"_$TR($J("",200)," ","y")
ZI "V() Q ""two"""
F I=1:1:150 ZI "L"_I_"() Q """_$TR($J("",120)," ","z")_(I*2)_""""
ZS LONG
W $$RUN^M(3),!
ZR
ZS LONG
W $$RUN^M(1),!
W "end",!
