;; An indirect label or routine name of an entry reference (@X+n, L^@R)
;; longer than eight characters is refused, never cut to a name that
;; happens to exist.
ZL
ABCDEFGH	W "ran ABCDEFGH",! Q
	W "ran ABCDEFGH+1",! Q
L9	W "ran L9",! Q

S X="ABCDEFGHI" D @X+1
S X="ABCDEFGH" D @X+1
S R="ABCDEFGHIJ" D L9^@R
W "alive",!
