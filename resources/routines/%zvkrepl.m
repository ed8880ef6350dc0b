%zvkrepl	;replicated globals: bring a copy up to date, compare two copies
	;
	; A SET or KILL of a global that belongs to a replication set is
	; repeated in every member UCI.  These entries serve the operator who
	; adds a member (its copy must first equal the others) or checks that
	; the copies still agree.
	W !,"Replicated globals (UCIs by name)"
	W !,"  S N=$$COPY^%zvkrepl(name,from UCI,to UCI)"
	W !,"      ^name in the second UCI becomes a copy of ^name in the first;"
	W !,"      N is the number of nodes copied"
	W !,"  S D=$$DIFF^%zvkrepl(name,UCI,other UCI)"
	W !,"      empty when the two copies hold the same nodes and values, else"
	W !,"      the first node (as name(subscripts)) where they differ"
	W !,"  D CHECK^%zvkrepl(name,UCI,other UCI)  writes what DIFF finds",!
	Q
COPY(G,F,T)	;^G of UCI T becomes a copy of ^G of UCI F: nodes copied
	N A,B,R I '$$OK(G,F,T) Q -1
	S A=$$REF(G,F),B=$$REF(G,T)
	K @B M @B=@A
	Q $$COUNT(B)
DIFF(G,U,V)	;"" when ^G holds the same in UCIs U and V, else the first node that differs
	; (the first node of U's copy that V's lacks or holds another value at,
	; else the first node of V's copy that U's lacks)
	N A,B,D I '$$OK(G,U,V) Q "?"
	S A=$$REF(G,U),B=$$REF(G,V),D=$$MISS(A,B)
	S:D="" D=$$MISS(B,A)
	Q $S(D="":"",1:G_$E(D,2,999))
MISS(A,B)	;"" when every node at or below A is in B with the same value, else 1 and its subscripts
	N X,P
	I $D(@A)#10,$D(@B)#10=0!($G(@B)'=@A) Q 1
	S X=A,P=""
	F  S X=$Q(@X) Q:X=""  S P=$$SUBS(X) I $D(@(B_P))#10=0!($G(@(B_P))'=@X) Q
	Q $S(X="":"",1:1_P)
CHECK(G,U,V)	;writes whether ^G is the same in UCIs U and V
	N D S D=$$DIFF(G,U,V)
	W !,"^",G," in ",U," and ",V,": ",$S(D="":"the same",D="?":"bad name or UCI",1:"differ at "_D),!
	Q
OK(G,U,V)	;a global name and two UCI names
	Q $G(G)?1(1"%",1A).AN&($G(U)?3U)&($G(V)?3U)
REF(G,U)	;the extended reference text of ^G in UCI U
	Q "^|"""_U_"""|"_G
SUBS(R)	;the subscripts of a reference text, "(...)", or "" for none
	Q $S(R="":"",R["(":"("_$P(R,"(",2,999),1:"")
COUNT(R)	;nodes with data at or below the reference
	N N,X S N=$D(@R)#10,X=R
	F  S X=$Q(@X) Q:X=""  S N=N+1
	Q N
