;; volume: 1024
;; One XECUTE text of a routine run again and again binds its names to the
;; job's variables as they are at each run: after a NEW of its variable (in
;; the caller, in the text, exclusive), after a KILL of it or of every
;; variable, from another level, from a routine that binds the same name
;; in its own slots, for a formal parameter passed by reference, through
;; indirection, and after a GOTO out of the text; a text that names no
;; variable at all runs again with an empty table.
ZL
XB	;one text, many contexts
A	X "S Y=$G(Y)+1" Q
N	N Y S Y=100 D A W Y," " Q
NX	N (Y,V) S Y=Y*2 D A W Y," " Q
NT	X "N Y S Y=1000 D A W Y,"" """ Q
K	K Y D A W Y," " Q
R	S Y=50 D A W Y," " N Y S Y=7 D A W Y," " Q
P(Y)	D A Q
I	X "S @V=$G(@V)+1" Q
G	X "G GT" Q
GT	S Y=$G(Y)+10 Q
DEEP(n)	Q:n=0  D A,DEEP(n-1) Q

ZS XB
S Y=1 D A^XB,A^XB W Y,!
D N^XB W Y,!
D A^XB W Y,!
D NX^XB W Y,!
D NT^XB W Y,!
D A^XB W Y,!
D K^XB W Y,!
D A^XB W Y,!
K  D A^XB W Y,!
D R^XB W Y,!
D A^XB W Y,!
S W=5 D P^XB(.W) W W," ",Y,!
D P^XB(.Y),A^XB W Y,!
S V="Y" D I^XB,I^XB W Y,!
S V="Z" D I^XB W Z," ",Y,!
D G^XB,G^XB,A^XB W Y,!
D DEEP^XB(5) W Y,!
F J=1:1:1000 D A^XB
W Y,!
F J=1:1:3 X "W 7"
W !
