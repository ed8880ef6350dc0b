%mMWAPI	;the window system: runs the callback of an event
	Q
EXEC(%mC,%mA)	;the callback text, then the entry reference ESTART named
	X %mC
	I $D(%mA) D @%mA
	Q
