;; Routine residency and the directory caches through $ZZVK 27-29: making a
;; routine resident twice, a missing routine, running the resident copy,
;; taking it out twice, the global-name cache, and bad argument counts and
;; UCI numbers.
;; volume: 2048
ZL
ZRES() ;a routine to make resident
 Q 42

ZS ZRES
W $ZZVK(27,"ZRES",0),",",$ZZVK(27,"ZRES",0),",",$ZZVK(27,"NOSUCH",0)
W $$^ZRES
W $ZZVK(28,"ZRES",0),",",$ZZVK(28,"ZRES",0),",",$$^ZRES
W $ZZVK(29,"ZG",0),",",$ZZVK(29)>-1
W $ZZVK(27,"ZRES")
W $ZZVK(27,"ZRES",32)
