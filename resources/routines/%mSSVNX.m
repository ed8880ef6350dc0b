%mSSVNX	;actions shared by the structured system variables read from a snapshot
	;
	; The variable's routine builds its nodes in %mS at label BUILD; the
	; subscripts of the reference are $1...$n.  NAME is the variable's name
	; for the texts $QUERY gives.  P is the direction or the target text.
	Q
A(ACT,RTN,NAME,P)	;the value of ACT
	N %mS,R D @("BUILD^"_RTN) S R=$$REF(ACT="NEXT")
	I ACT="DATA" Q $D(@R)
	I ACT="GET" Q $G(@R)
	I ACT="VALUE" ZT:$D(@R)#2=0 4:1 Q @R
	I ACT="QUERY" S R=$Q(@R,P) Q $S(R="":"",1:"^$"_NAME_$E(R,4,$L(R)))
	Q:R="%mS" $S(ACT="NEXT":-1,1:"")
	S R=$O(@R,P) Q $S(ACT'="NEXT":R,R="":-1,1:R)
OUT(RTN,T)	;MERGE of the node into the variable named by T
	N %mS,R D @("BUILD^"_RTN) S R=$$REF(0) M @T=@R Q
REF(NXT)	;%mS with the subscripts; for $NEXT a last subscript -1 starts
	N I,R,S S R="%mS"
	F I=1:1:$0 S S=$S(I=1:$1,I=2:$2,I=3:$3,I=4:$4,I=5:$5,I=6:$6,I=7:$7,I=8:$8,1:$9) S:NXT&(I=$0)&(S=-1) S="" S R=$NA(@R@(S))
	Q R
