;; volume: 2048
;; load: %DEBUGI
;; Stepping under the debugger: by line (S), over calls (O), by command (C).
;; A command step stops at a postcondition and at the first argument of a
;; command, not at its later arguments, and on every pass through a FOR's
;; scope; variables are looked at between.  Back at the console stepping
;; ends.
ZL
DEMO	S X=1
	D SUB W X,!
	S:X>1 A=1 S B=2,C=3 W "end",!
	F I=1:1:2 W I S J=I
	Q
SUB	S X=X+1 W "in sub",! S Y=2,Z=3
	Q

ZS DEMO
D STEP^%DEBUGI
D ^DEMO
W $D(X)
S
W X
S
S
S
C
C
C
C
W B
C
C
C
C
C
W J
G
W "back ",C,!
D ^DEMO
D STEP^%DEBUGI
D ^DEMO
O
O
ZW X
G
