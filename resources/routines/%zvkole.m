%zvkole	;serves the command object to other programs of the same user
	;
	; A program started with "/Automation" on its command line runs SERVE
	; from its logon: it opens device 64, registers the command object
	; (INIT of the package OLE) under the application's name with this
	; routine and its labels XECUTE and HTML, serves the clients (RUN)
	; until the last one lets go, withdraws the object (STOP) and ends the
	; program.  A client's XECUTE runs one line of M; its HTML calls the
	; entry reference it names, the code that writes a page.  What the
	; code writes to device 64 is the answer.  Variables that the lines
	; set stay in the serving job from one call to the next.  No error
	; trap is set here: a trap of the serving job would also run for the
	; errors of the clients' code.  Ctrl-C ends the serving with <INRPT>;
	; the object stays registered until STOP or the end of the program.
	Q
SERVE	;serve the clients, then end the program
	N %OLER
	O 64
	S %OLER=$&OLE.INIT("%zvkole","XECUTE","HTML")
	I %OLER W "ZVK: the command object could not be registered (",%OLER,")",! H
	S %OLER=$&OLE.RUN()
	D &OLE.STOP
	C 64
	H
XECUTE(%OLEX)	;a client's line of M
	X %OLEX
	Q
HTML(%OLEX)	;a client's page: the entry reference of the code that writes it
	D @%OLEX
	Q
