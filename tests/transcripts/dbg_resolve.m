;; volume: 2048
;; load: %DEBUGI
;; Breakpoints are found again after their routine changed (R at the
;; prompt, D RES^%DEBUGI at the console): one set at a label follows its
;; label and keeps its command, one set at a line number stays on that
;; line, one whose label has gone is listed as not found and never stops.
ZL
DEMO	S X=1
	D SUB W "X=",X,!
	Q
SUB	S X=X+1 S Y=2 W "in sub",!
	Q
OLD	W "old",!
	Q

ZS DEMO
D BRK^%DEBUGI("SUB^DEMO:2")
D BRK^%DEBUGI("+2^DEMO")
D BRK^%DEBUGI("OLD+1^DEMO")
ZL
DEMO	S X=1
	W "new line",!
	D SUB W "X=",X,!
	Q
SUB	S X=X+1 S Y=2 W "in sub",!
	Q

ZS DEMO
D ^DEMO
R
G
G
D RES^%DEBUGI
D ^DEMO
G
G
ZL
DEMO	S X=1
	Q

ZS DEMO
D RES^%DEBUGI
D LIST^%DEBUGI
D ^DEMO
G
W "X=",X,!
