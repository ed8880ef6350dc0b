;; volume: 2048 --empty
;; The line trace (ZZVK 1 on, ZZVK 0 off) shows each routine line with its
;; level; BREAK's arguments and their errors; a break with no %DEBUGI to
;; run is an M error, after which the job goes on.
ZL
DEMO	S X=1
	D SUB
	Q
SUB	S X=X+1
	Q

ZS DEMO
ZZVK 1 D ^DEMO ZZVK 0
D ^DEMO W "quiet ",X,!
F A=1,0,2,-2 BREAK A W A," "
BREAK 3
BREAK -1
ZZVK 2 D ^DEMO
BREAK  W "not reached",!
W "job goes on",!
ZZVK 6 BREAK  W "left debug mode",!
