;; volume: 2048 --empty
;; When debug mode ends by itself.  No ^%DEBUGI is on this volume, so a
;; BREAK in debug mode is a <NOPGM> error and one outside it does nothing.
;; ZZVK 0 (trace off) in debug mode leaves it when a level 1 ends; ZZVK 4
;; at a level leaves it when the level below that one ends, by QUIT or by
;; an error that unwinds it; otherwise debug mode stays on.
ZL
DEMO	D SUB W "level 1 after SUB",!
	Q
SUB	W "in SUB",!
	Q
MARK	D SET BREAK  W "level 1 still debugging",!
	Q
SET	ZZVK 4 W "quit level set",!
	Q
ERR	D SET W 1/0
	Q

ZS DEMO
ZZVK 2 D ^DEMO
BREAK  W "not reached",!
ZZVK 0 D ^DEMO
BREAK  W "left at the end of level 1",!
ZZVK 2 D MARK^DEMO
BREAK  W "left when level 1 ended",!
ZZVK 2 D ERR^DEMO
BREAK  W "left when the error unwound level 1",!
