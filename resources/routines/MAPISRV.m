MAPISRV	;answers the requests of the local API channel
	;
	; ZVKAPI's Run hands each request text of the channel to EXEC, with
	; device 65 as the current device; what EXEC writes there (at most
	; 4096 bytes, the rest is dropped) is the reply.  A request is a
	; letter, a space and its argument:
	;   X line          runs the line of M; its output follows the "+"
	;   G ^ref          the value of the global node
	;   D ^ref          $DATA of the node
	;   S ^ref=value    sets the node; the value is all the text after the
	;                   first "=" outside quotes and parentheses
	;   K ^ref          kills the node and its descendants
	;   O ^ref          the next subscript at the node's level ($ORDER)
	; Every reply begins with "+" when the request was done, followed by
	; its result (nothing more for S and K), or with "-" and the reason
	; when it was not: "-undefined" (G of a node without data), "-unknown
	; request", "-not a global reference", "-no value" (S without "="), or
	; "-" and the error text when the request raised an M error.  A line
	; of X that raises an error ends its reply with CR LF, "-" and the
	; error text after whatever it wrote.  Variables that X lines set stay
	; in the serving job from one request to the next.
	Q
EXEC(%APIQ)	;one request
	N %APIC,%APIA,%APIR,%APIV
	S %APIC=$E(%APIQ),%APIA=$E(%APIQ,3,$L(%APIQ))
	I $E(%APIQ,2)'=" " W "-unknown request" Q ""
	I %APIC="X" W "+" D RUN(%APIA) Q ""
	I "GDSKO"'[%APIC W "-unknown request" Q ""
	S %APIR=%APIA
	I %APIC="S" S %APIR=$$REF(%APIA) I %APIR="" W "-no value" Q ""
	I %APIC="S" S %APIV=$E(%APIA,$L(%APIR)+2,$L(%APIA))
	I $E(%APIR)'="^" W "-not a global reference" Q ""
	D OP(%APIC,%APIR,.%APIV)
	Q ""
RUN(%APIX)	;a line of M; an error in it is reported, not raised
	N $ET S $ET="W $C(13,10),""-"",$ZE S $EC="""" Q"
	X %APIX
	Q
OP(%APIC,%APIR,%APIV)	;a global request; its result is made before "+" is written
	N $ET S $ET="W ""-"",$ZE S $EC="""" Q"
	I %APIC="G" W $S($D(@%APIR)#2:"+"_@%APIR,1:"-undefined") Q
	I %APIC="D" W "+"_$D(@%APIR) Q
	I %APIC="S" S @%APIR=%APIV W "+" Q
	I %APIC="K" K @%APIR W "+" Q
	I %APIC="O" W "+"_$O(@%APIR) Q
	Q
REF(%APIA)	;the reference before the first "=" outside quotes and parentheses
	N %APII,%APIT,%APIP,%APIF,%APIH S %APIT=0,%APIP=0,%APIF=0
	F %APII=1:1:$L(%APIA) S %APIH=$E(%APIA,%APII) S:'%APIT&'%APIP&(%APIH="=") %APIF=%APII Q:%APIF  D
	. I %APIH="""" S %APIT='%APIT Q
	. I '%APIT S %APIP=%APIP+(%APIH="(")-(%APIH=")")
	Q:'%APIF ""
	Q $E(%APIA,1,%APIF-1)
