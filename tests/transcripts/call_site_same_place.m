;; A site of the routine buffer's running copy remembered where its call
;; led; the buffer then changed and its code was built twice (once by a
;; run that makes no call), so the third copy lies where the first did,
;; with the site at the same place and with the same words, but the label
;; on another line.  The call must reach the label's line in the code as
;; it is now: typed anew, then loaded from a saved routine.
;; volume: 2048
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "D(X) Q ""d""_X"
ZI "E(X) Q ""e""_X"
W $$C(2),!
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "E(X) Q ""e""_X"
ZI "D(X) Q ""d""_X"
W $$C(0),!
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "E(X) Q ""e""_X"
ZI "D(X) Q ""d""_X"
W $$C(2),!
ZS P
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "D(X) Q ""d""_X"
ZI "E(X) Q ""e""_X"
W $$C(3),!
ZL P
W $$C(0),!
ZL P
W $$C(3),!
