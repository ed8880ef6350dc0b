;; A site of the routine buffer that calls a label of its own routine,
;; after the buffer changed between two runs: the site's line keeps its
;; place and its words, and the code is built again (once in between, by a
;; run that makes no call), so the new code may lie where the first did;
;; the label now lies where another label was.  The call must reach the
;; label's new line.  Then the same lines typed anew, and the buffer made
;; empty and filled with the labels swapped back.
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "D(X) Q ""d""_X"
ZI "E(X) Q ""e""_X"
W $$C(2),!
ZR D
ZI "F(X) Q ""f""_X":E
W $$C(0),"|",$$F(1),!
ZR E:F
ZI "E(X) Q ""e""_X":+2
ZI "D(X) Q ""D""_X":E
W $$C(2),!
W $$C(0),!
ZR
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "E(X) Q ""e""_X"
ZI "D(X) Q ""D""_X"
W $$C(3),!
ZR
W $$C(0),!
ZI "C(N) N I,R S R="""" F I=1:1:N S R=R_$$D(I)"
ZI " Q R"
ZI "D(X) Q ""x""_X"
ZI "E(X) Q ""e""_X"
W $$C(2),!
