;; volume: 2048
;; load: %DEBUGI
;; Breakpoints: set by label+offset and command, listed, cleared; two on
;; one line stop at the smaller command first; lines that do not exist are
;; refused; the BREAK command stops the job only in debug mode; typing ZGO
;; at the prompt resumes; Q ends the stopped level.
ZL
DEMO	S X=1
	D SUB W "X=",X,!
	Q
SUB	S X=X+1 S Y=2 W "in sub",!
	BREAK  W "after break",!
	Q

ZS DEMO
BREAK  W "no debugger: BREAK does nothing",!
D BRK^%DEBUGI("SUB+0^DEMO:3")
D BRK^%DEBUGI("SUB^DEMO:2")
D BRK^%DEBUGI("NOSUCH^DEMO")
D BRK^%DEBUGI("SUB+9^DEMO")
D BRK^%DEBUGI("+99^DEMO")
D BRK^%DEBUGI("SUB^NORTN")
D BRK^%DEBUGI("DEMO^DEMO:0")
D ^DEMO
L
W X
ZGO
W Y
K 1
L
G
D ^DEMO
K
L
B DEMO+1^DEMO
G
G
D ^DEMO
Q
W "X is ",X,!
D OFF^%DEBUGI
D ^DEMO
