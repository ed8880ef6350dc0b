;; volume: 2048 --empty
;; The trace and the dumps go to the job's trace device, the second
;; operand of ZZVK below 1949 (0: the current device).  A trace device that
;; cannot be used is a <NOPEN> error naming it, raised where the trace or
;; dump would have written (the second operand of a dump is not a
;; device); the principal device, or 0, as trace device traces as usual.
;; A trace of argument indirection shows the text.
ZL
DEMO	S X=1
	Q

ZS DEMO
ZZVK 1:7 D ^DEMO
ZZVK 0 W "off",!
ZZVK 1951 W "no dump",!
ZZVK 1:1 D ^DEMO S @"Y=2" ZZVK 0
ZZVK 77:7 ZZVK 1952:5 W "no dump",!
ZZVK 77:0 ZZVK 1 S @"Z=3" ZZVK 0 W " Z=",Z,!
