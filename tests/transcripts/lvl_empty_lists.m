;; Calls with an empty actual list "()": into an empty formal list, into
;; formals that stay undefined, into a label without a formal list, and
;; with actuals into an empty formal list; repeated from a loop, so that
;; the remembered call sites run them too, and from direct mode.
;; volume: 4096
ZL
EL	;empty lists
	Q
Z()	Q "z"
ZA(A,B)	Q $D(A)_$D(B)
ZN	Q "n"
P()	W "p"
	Q
T	F I=1:1:3 W $$Z(),$$ZA(),$$ZA(I) D P()
	W !
	Q
TOOMANY	F I=1:1:2 W $$Z(I)
	Q
NOLIST	F I=1:1:2 W $$ZN()
	Q
DOMANY	F I=1:1:2 D P(I)
	Q

ZS EL
D T^EL
W $$Z^EL(),$$ZA^EL() D P^EL() W !
D TOOMANY^EL
D NOLIST^EL
D DOMANY^EL
W $$Z^EL(1)
W $$ZN^EL()
W "alive",!
