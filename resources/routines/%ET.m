%ET	;the error trap the engine arms
	;
	; The engine sets the bottom frame's $ZTRAP to ^%ET when an error reaches
	; a job that has no direct mode, and to INT^%ET when the principal device
	; is gone.  ^%ET shows the error on the principal device and ends the
	; job; INT ends it at once.
	D SHOW
	H
INT	;the error trap of a job without a usable principal device
	H
SHOW	;the error text, when the principal device takes it
	S $ZT=""
	U $P W !,"Error: ",$ZE,!
	Q
