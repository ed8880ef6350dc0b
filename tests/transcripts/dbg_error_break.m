;; volume: 2048
;; load: %DEBUGI
;; Error breaks: with them on, an error in a routine stops in the dialogue
;; at the failing line before any trap runs; the stopped program's
;; variables and $ZE can be looked at (in debug mode the error text names
;; the source command and its argument), and an error typed at the prompt
;; is shown without a break of its own.  Going on lets the error take its
;; course (here the trap, then the console).  Errors of lines typed at the
;; console do not stop, and E 0 turns the breaks off again.  Run by hand,
;; outside a break, the dialogue only says what it is for.
ZL
DEMO	S X=1
	D SUB W "after",!
	Q
SUB	N $ET S $ET="W ""trap: "",$P($ZE,"">"")_"">"",! S $EC="""" Q"
	S Y=2 S Z=Y/0 W "not here",!
	Q
BAD	S A=$$UNDEF^NORTN
	Q

ZS DEMO
D ERR^%DEBUGI
W 1/0
D ^DEMO
W X," ",Y
W $ZE
W 1/0
?
G
D BAD^DEMO
E 0
G
D BAD^DEMO
D OFF^%DEBUGI
K %DBG D ^%DEBUGI
