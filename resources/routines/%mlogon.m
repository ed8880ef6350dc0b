%mlogon	;the logon of the console job
	;
	; The console job runs D SYSTEM^%mlogon after NEWPART^%zvkops, with %
	; set to "zvk" and the words of the command line that are not options
	; (when there are any).  With no other rule the job is granted direct
	; mode and Ctrl-C (job flags 5), written through VIEW into its record;
	; when SYSTEM returns without direct mode the job halts.  A program
	; started with "/Automation" serves the command object to its clients
	; and ends (SERVE^%zvkole).  The client server runs first when its
	; setting Start asks for it (AUTO^%zvkcs).
	Q
SYSTEM	;the logon entry
	D GRANT
	I (" "_$G(%)_" ")[" /Automation " D SERVE^%zvkole
	D:$T(AUTO^%zvkcs)'="" AUTO^%zvkcs
	Q
GRANT	;direct mode (job flags bit 0) and interrupts (bit 2) for this job
	V 0:$J:5:2
	Q
