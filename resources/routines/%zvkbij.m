%zvkbij	;before-image journal of a volume group: on, off, state, recovery
	;
	; The journal file is made by the volume tool ("zvkvol bij VOLUME FILE
	; UNITS", which also records it for volume group 0); turning it on here
	; records it as well, so that every later start of zvkgui starts it
	; again and, after a crash, first rolls the volume back to its last
	; checkpoint.  Entries for scripts:
	;   D ON^%zvkbij(file[,group])   open, roll back if needed, start
	;   D OFF^%zvkbij([group])       write everything, close, forget
	;   D STATE^%zvkbij([group])     open or closed, and the file
	;   D RECOVER^%zvkbij(file[,group])  roll back only (journal left off)
	;   S R=$$ON^%zvkbij(file,group) and $$OFF^%zvkbij(group): 0 or a message
	W !,"Before-image journal",!
	W "  D ON^%zvkbij(""file"")      turn the journal on (file made by zvkvol bij)",!
	W "  D OFF^%zvkbij()         turn it off",!
	W "  D STATE^%zvkbij()       show whether it is on",!
	W "  D RECOVER^%zvkbij(""file"") roll the volume back to its last checkpoint",!
	Q
ON(F,G)	;turn the journal on; as a function: 0 or the reason it is not
	N R,E S G=+$G(G),R=0
	S E=$ZZVK(200,G,F) I E S R="cannot open "_F_" (host error "_E_")" G ONQ
	S E=$$ROLL(G,F) I E'=0 S R=E,E=$ZZVK(204,G) G ONQ
	S E=$ZZVK(203,G,1,4)
	I E<0 S R="cannot start the journal "_F,E=$ZZVK(204,G) G ONQ
	S ^%zvkbij(G)=F
ONQ	I $Q Q R
	W !,$S(R=0:"journal on: "_F,1:R),! Q
OFF(G)	;turn the journal off; as a function: 0 or the reason it is not
	N R,E S G=+$G(G),R=0
	S E=$ZZVK(206,G)
	I E>0 S R="updates still running" G OFFQ
	I E<0 S R="blocks could not be written ("_E_")" G OFFQ
	S E=$ZZVK(204,G) K ^%zvkbij(G)
OFFQ	I $Q Q R
	W !,$S(R=0:"journal off",1:R),! Q
STATE(G)	;whether the group's journal file is open, and its name
	N E S G=+$G(G)
	; Opening an open journal is refused with the sharing error (32).
	S E=$ZZVK(200,G,"")
	W !,"volume group ",G,": journal ",$S(E=32:"on",1:"off")
	I E=32,$D(^%zvkbij(G)) W ", file ",^%zvkbij(G)
	W ! Q
RECOVER(F,G)	;roll the volume back from a journal that is not running
	N E S G=+$G(G)
	S E=$ZZVK(200,G,F) I E W !,"cannot open ",F," (host error ",E,")",! Q
	S E=$$ROLL(G,F),G=$ZZVK(204,G)
	W !,$S(E=0:"recovered",1:E),! Q
ROLL(G,F)	;find the end and roll back when the journal says so: 0 or the reason
	N R,N S R=$ZZVK(201,G)
	; -65536: the journal's units name another volume file (a copy's, or
	; the original's of this copy); nothing of it is used.
	I R=-65536 Q F_" is the journal of another volume file, not of this one"
	; -65537: it was written against another image of this file (an older
	; copy restored in its place); nothing of it is used.
	I R=-65537 Q F_" was written against another image of this volume file"
	I R=-2 Q "units 0 and 1 of the journal are damaged"
	I R<0 Q "unit "_(-1-R)_" of the journal is damaged"
	I R#2=0 Q 0
	S N=$ZZVK(202,G) I N<0 Q "recovery stopped at damaged unit "_(-1-N)
	Q 0
