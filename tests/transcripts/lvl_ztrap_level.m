;; $ZTRAP set at a level ($$ or DO) is the level's own: when the level
;; ends the caller's setting is back, none or its own, also when levels
;; of the same depth without one ran in between.
Z(V)	S $ZT=V Q $ZT
D1	S $ZT="G D1X" Q
P	Q
RUN	W "[",$ZT,"]",$$Z("G X1"),"[",$ZT,"]" D D1 W "[",$ZT,"]" D P W "[",$ZT,"]",!
	S $ZT="G X2" W $$Z("G X3"),"[",$ZT,"]" D D1 W "[",$ZT,"]" D P W "[",$ZT,"]",!
	S $ZT=""
	Q
D RUN
W "[",$ZT,"]",!
