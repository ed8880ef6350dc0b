;; A routine saved anew while one of its levels is in the middle of a line
;; that called out of it (the same code, stored again): the line goes on
;; in the routine as linked again, never in the freed copy of the old
;; code.  FOR bodies (integer, decimal and single-value arguments, nested),
;; $SELECT, IF, expressions and DO lists around the calls.
;; volume: 2048
ZL
A	W "a1",! D  W "back",! Q
	. D ^B W "in",!
	. F J=1:1:3 D ^B W J
	. W !
	. F J=1,2.5:.5:3.5,"x" D ^B W J," "
	. W !
	. F J=1:1:2 F K=1:1:2 D ^B W J,K," "
	. W !
	. S X=$$F^B()_"y" W X,!
	. I $$F^B() W "t",!
	. D ^B,^B W "two",!
	. W $S($$F^B():"s",1:"n"),!
	. F J=1:1:2 S Y=$$F^B() W J
	. W !,$$F^B()+$$F^B(),!
	. Q

ZS A
ZL
B	X "ZL A ZS A" Q
F()	X "ZL A ZS A" Q 1

ZS B
D ^A
W "end",!
