;; $ETRAP set in a called level: when the level ends into a caller that
;; has a $ZTRAP of its own, or into direct mode, it is cleared, so the
;; caller's own handling is back; into a caller without one it stays.
ZL
P	S $ZT="G PX" D C W "[",$ET,"]" S $ZT="" Q
PX	W "trapped" Q
C	S $ET="W 1" Q
R	D C W "[",$ET,"]",! S $ET="" Q

D P W "<-P",!
D R W "<-R",!
D C W "[",$ET,"]<-top",!
