%mSSVNX	;actions shared by the structured system variables read from a snapshot
	;
	; The variable's routine builds its nodes in %mS at label BUILD; the
	; subscripts of the reference are $1...$n.  %mN is the variable's name
	; for the texts $QUERY gives, %mP the direction or the target text, %mT
	; the engine's table text for the variables that describe one.  Every
	; name here begins with %m, so that a MERGE target keeps its own name.
	Q
A(%mA,%mR,%mN,%mP,%mT)	;the value of action %mA
	N %mS,%mX D @("BUILD^"_%mR) S %mX=$$REF(%mA="NEXT")
	I %mA="DATA" Q $D(@%mX)
	I %mA="GET" Q $G(@%mX)
	I %mA="VALUE" ZT:$D(@%mX)#2=0 4:1 Q @%mX
	I %mA="QUERY" S %mX=$Q(@%mX,%mP) Q $S(%mX="":"",1:"^$"_%mN_$E(%mX,4,$L(%mX)))
	Q:%mX="%mS" $S(%mA="NEXT":-1,1:"")
	S %mX=$O(@%mX,%mP) Q $S(%mA'="NEXT":%mX,%mX="":-1,1:%mX)
OUT(%mR,%mP,%mT)	;MERGE of the node into the variable named by %mP
	N %mS,%mX D @("BUILD^"_%mR) S %mX=$$REF(0) M @%mP=@%mX Q
REF(%mF)	;%mS with the subscripts; with %mF a last subscript -1 starts ($NEXT)
	N %mI,%mX,%mY S %mX="%mS"
	F %mI=1:1:$0 S %mY=$S(%mI=1:$1,%mI=2:$2,%mI=3:$3,%mI=4:$4,%mI=5:$5,%mI=6:$6,%mI=7:$7,%mI=8:$8,1:$9) S:%mF&(%mI=$0)&(%mY=-1) %mY="" S %mX=$NA(@%mX@(%mY))
	Q %mX
