%DEBUGI	;the debugger's dialogue, run by the engine at every break
	;
	; The engine runs this routine one level above the level that stopped,
	; so the stopped program's variables can be looked at and set.  At
	; entry %DBG holds the break:
	;   flags^code^breakpoint^level^routine^line^command^argument^start^end
	;   ^error class^error code^error name^error breaks^interrupt breaks
	; (code 0-9 breakpoint, 10 BREAK, 11 interrupt, 12 error, 20 line step,
	; 21 command step).  Requests go to the engine in %DBGREQ through
	; ZZVK 3; ZZVK 5 puts the breakpoint list in %DBG.  The dialogue ends
	; when the engine's state is active again (ZGO, or G, S, O, C, Q).
	;
	; At the prompt "DBG>":
	;   S        step to the next line          O   step over calls
	;   C        step to the next command       G   go on (no stepping)
	;   Q        go on, ending the stopped level as a QUIT there would
	;   B place  set a breakpoint: [label][+offset]^routine[:command]
	;   K [n]    clear breakpoint n, or every breakpoint
	;   L        list the breakpoints           T   show the stopped line
	;   R        find the breakpoints' lines again after routines changed
	;   E [0]    stop at errors (E 0: no more)  I [0] stop at Ctrl-C
	;   ?        this list
	;   any other line is run as M code (W X, ZW, S X=1, ZGO ...)
	;
	; At the console: D STEP^%DEBUGI stops at the next line of a routine,
	; D BRK^%DEBUGI(place) sets a breakpoint, D ERR^%DEBUGI stops at the
	; next error of a routine, D INT^%DEBUGI at the next Ctrl-C, and
	; D OFF^%DEBUGI leaves debug mode; each enters debug mode first.
	; D RES^%DEBUGI finds the breakpoints' lines again (after ZSAVE); a
	; line typed at the prompt does so after it has run.  A breakpoint
	; whose label or routine has gone is listed as not found.
	I '$D(%DBG) W !,"The debugger's dialogue runs at a break of a program in debug mode" Q
	N %DBGI,%DBGL,%DBGB,%DBGX
	S %DBGB=%DBG D SHOW
	F  D  Q:%DBGI
	. R !,"DBG> ",%DBGL
	. D CMD
	. S %DBGREQ="G" ZZVK 3 S %DBGI=$P(%DBG,"^")#2
	Q
SHOW	;the break and the stopped line
	N C,L,R,T,S,E
	S C=$P(%DBGB,"^",2),R=$P(%DBGB,"^",5),L=$P(%DBGB,"^",6)
	W !,$S(C<10:"Breakpoint "_C,C=10:"BREAK",C=11:"Interrupt",C=12:"Error <"_$P(%DBGB,"^",13)_"> ("_$P(%DBGB,"^",11)_","_$P(%DBGB,"^",12)_")",C=20:"Step",C=21:"Command step",1:"Break "_C)
	W " at +",L,"^",R
	S T=$$TEXT(R,L) W !,T
	S S=$P(%DBGB,"^",9),E=$P(%DBGB,"^",10)
	I $P(%DBGB,"^",7) W !,"command ",$P(%DBGB,"^",7),": ",$E($$BODY(T),S+1,E+1)
	Q
TEXT(R,L)	;line L of routine R, empty when there is none
	N T S T=""
	I L>0 X "S T=$T(+"_L_"^"_R_")"
	Q T
BODY(T)	;a line without its label
	Q $E(T,$F(T," "),$L(T))
CMD	;one line typed at the prompt
	N U S U=$ZUCASE($P(%DBGL," "))
	I %DBGL="" Q
	I U="S" S %DBGREQ="S^L" ZZVK 3 ZGO  Q
	I U="O" S %DBGREQ="S^O" ZZVK 3 ZGO  Q
	I U="C" S %DBGREQ="S^C" ZZVK 3 ZGO  Q
	I U="G" S %DBGREQ="S^" ZZVK 3 ZGO  Q
	I U="Q" S %DBGREQ="Q" ZZVK 3 S %DBGREQ="S^" ZZVK 3 ZGO  Q
	I U="B" D SET($P(%DBGL," ",2,99)) Q
	I U="K" D CLEAR($P(%DBGL," ",2)) Q
	I U="L" D LIST Q
	I U="R" D RESOLVE,LIST Q
	I U="T" D SHOW Q
	I U="E" D ONOFF("E",$P(%DBGL," ",2),"Errors") Q
	I U="I" D ONOFF("I",$P(%DBGL," ",2),"Interrupts") Q
	I U="?" D HELP Q
	D RUN(%DBGL)
	Q
STEP	;debug mode, stopping at the next line run at a level above 0
	ZZVK 2 S %DBGREQ="S^L" ZZVK 3 Q
BRK(P)	;debug mode and a breakpoint at P
	ZZVK 2 D SET(P) Q
ERR	;debug mode, stopping at the errors of routines
	ZZVK 2 S %DBGREQ="E^1" ZZVK 3 Q
INT	;debug mode, stopping at Ctrl-C
	ZZVK 2 S %DBGREQ="I^1" ZZVK 3 Q
OFF	;debug mode ends
	ZZVK 6 Q
RES	;debug mode, and the breakpoints' lines found again
	ZZVK 2 D RESOLVE Q
RESOLVE	;every breakpoint's line from its label and offset
	S %DBGREQ=2 ZZVK 3 Q
ONOFF(T,A,W)	;error (E) or interrupt (I) breaks on, or off with A=0
	S %DBGREQ=T_"^"_(A'="0") ZZVK 3
	W !,W," ",$S(A'="0":"stop",1:"do not stop")," the program"
	Q
RUN(%DBGX)	;M code typed at the prompt; an error in it is shown, not raised
	N $ET S $ET="W !,$ZE S $EC="""" Q"
	X %DBGX
	D RESOLVE
	Q
SET(P)	;a breakpoint at [label][+offset]^routine[:command]
	N R,LB,O,C,L,N,I
	S C=$P(P,":",2),P=$P(P,":"),R=$P(P,"^",2),P=$P(P,"^")
	I R="" W !,"Which routine? B [label][+offset]^routine[:command]" Q
	S LB=$P(P,"+"),O=+$P(P,"+",2),C=$S(C="":1,1:+C)
	I C<1 W !,"Commands count from 1" Q
	S L=$$LINE(R,LB,O)
	I 'L W !,"No such line: ",LB,"+",O,"^",R Q
	S N=$$FREE I N<0 W !,"All ten breakpoints are in use" Q
	S %DBGREQ="B^"_N_"^"_R_"^"_L_"^"_(C-1)_"^"_LB_"^"_$S(LB="":L,1:O) ZZVK 3
	W !,"Breakpoint ",N," at +",L,"^",R," command ",C
	Q
LINE(R,LB,O)	;the line number of LB+O^R, 0 when there is no such line
	N I,T,F S F=0
	I LB="" S F=$S(O<1:0,$$TEXT(R,O)="":0,1:O) Q F
	F I=1:1 S T=$$TEXT(R,I) Q:T=""  I $P($P($P(T," "),$C(9)),"(")=LB S F=I Q
	I 'F Q 0
	I $$TEXT(R,F+O)="" Q 0
	Q F+O
FREE()	;the first free breakpoint number, -1 when none
	N I,U S U="" ZZVK 5
	F I=1:1:$L(%DBG,";")-1 S U=U_","_$P($P(%DBG,";",I),"^")_","
	F I=0:1:9 Q:U'[(","_I_",")
	I U[(","_I_",") Q -1
	Q I
CLEAR(N)	;breakpoint N, or all of them
	I N="" S %DBGREQ="K^*" ZZVK 3 W !,"All breakpoints cleared" Q
	I N'?1N W !,"Breakpoints are numbered 0 to 9" Q
	S %DBGREQ="K^"_N ZZVK 3 W !,"Breakpoint ",N," cleared"
	Q
LIST	;the breakpoints in force
	N I,E ZZVK 5
	I %DBG="" W !,"No breakpoints" Q
	F I=1:1:$L(%DBG,";")-1 S E=$P(%DBG,";",I) D LISTONE(E)
	Q
LISTONE(E)	;one breakpoint: where it stops, or where it was set when that line has gone
	I '$P(E,"^",3) W !,$P(E,"^"),": ",$P(E,"^",5),"+",$P(E,"^",6),"^",$P(E,"^",2)," not found" Q
	W !,$P(E,"^"),": +",$P(E,"^",3),"^",$P(E,"^",2)," command ",$P(E,"^",4)+1
	Q
HELP	;the dialogue's commands
	N I,T F I=13:1:23 S T=$$TEXT("%DEBUGI",I) W !,$E(T,4,$L(T))
	Q
