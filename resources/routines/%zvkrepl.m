%zvkrepl	;replicated globals: define them, bring a copy up to date, compare two copies
	;
	; A SET or KILL of a global that belongs to a replication set is
	; repeated in every member UCI.  The replication sets and the
	; translation lists that name them are part of the system
	; configuration: they are kept in the configuration block (which the
	; engine reads at every start) and made here from the list of
	; replicated globals, ^%zvkrepl("R",name) = the UCIs that share it.
	; The other entries serve the operator who adds a member (its copy
	; must first equal the others) or checks that the copies still agree.
	W !,"Replicated globals (UCIs by name)"
	W !,"  S N=$$COPY^%zvkrepl(name,from UCI,to UCI)"
	W !,"      ^name in the second UCI becomes a copy of ^name in the first;"
	W !,"      N is the number of nodes copied"
	W !,"  S D=$$DIFF^%zvkrepl(name,UCI,other UCI)"
	W !,"      empty when the two copies hold the same nodes and values, else"
	W !,"      the first node (as name(subscripts)) where they differ"
	W !,"  D CHECK^%zvkrepl(name,UCI,other UCI)  writes what DIFF finds"
	W !,"  S R=$$ADD^%zvkrepl(name,""UCI,UCI,..."")  ^name of these UCIs of this system"
	W !,"      is kept equal from now on (0, or why not)"
	W !,"  S R=$$DROP^%zvkrepl(name)  no longer replicated (0, or why not)"
	W !,"  S R=$$LOAD^%zvkrepl  takes the sets of the configuration block again"
	W !,"  D SHOW^%zvkrepl  lists the replicated globals",!
	Q
ADD(G,L)	;^G of the UCIs of list L is replicated: 0 or why not
	N i,U,R
	I $G(G)'?1(1"%",1A).AN!($L(G)>8) Q "bad global name"
	I $L($G(L),",")<2 Q "a replicated global needs two UCIs or more"
	F i=1:1:$L(L,",") S U=$P(L,",",i) I U'?3U!($$WORD(U)=0) Q
	I i<$L(L,",")!(U'?3U)!($$WORD(U)=0) Q "no UCI "_U
	S R=$$STORE(G,L) Q:R'=0 R
	S ^%zvkrepl("R",G)=L
	Q 0
DROP(G)	;^G is no longer replicated: 0 or why not
	N R I '$D(^%zvkrepl("R",$G(G))) Q "^"_$G(G)_" is not replicated"
	S R=$$STORE(G,"") Q:R'=0 R
	K ^%zvkrepl("R",G)
	Q 0
LOAD()	;install the sets kept in the configuration block again: 0 or why not
	Q $$WHY($ZZVK(223,""))
SHOW	;the replicated globals
	N G S G=""
	W !,"Replicated globals"
	F  S G=$O(^%zvkrepl("R",G)) Q:G=""  W !,"  ^",G,": ",^(G)
	W ! Q
STORE(G,L)	;the configuration with ^G replicated in the UCIs of L ("": not at all)
	N lst,R,k,n,i,j,m,cnt,sets,ucis,nu,tab,w,u,body
	; every global and its UCIs: the stored list, with G's replaced
	S n="" F  S n=$O(^%zvkrepl("R",n)) Q:n=""  S:n'=G lst(n)=^(n)
	S:L'="" lst(G)=L
	; one set per global and UCI: the other UCIs of its list; the UCI's
	; translation list names the set
	S sets="",R=0,n=""
	F  S n=$O(lst(n)) Q:n=""  F i=1:1:$L(lst(n),",") D
	. S m="",cnt=0 F j=1:1:$L(lst(n),",") I j'=i S m=m_$$W2(0)_$$W2($$WORD($P(lst(n),",",j))),cnt=cnt+1
	. S R=R+1,sets=sets_$C(cnt,0)_m,w($$WORD($P(lst(n),",",i)),$E(n)="%",n)=R
	I R>255 Q "too many replicated globals"
	; the translation table (unit 0 unused); per UCI its "%" list, then the other
	S tab=$C(0,0,0,0),ucis="",nu=0,u=""
	F  S u=$O(w(u)) Q:u=""  S nu=nu+1,ucis=ucis_$$W2(u) F k=1,0 S ucis=ucis_$$W2($S($D(w(u,k)):$L(tab)\4,1:0)) D:$D(w(u,k)) LIST
	S body=sets_ucis,body=body_$E($C(0,0,0),1,4-(8+$L(body)#4)#4)_tab
	I 8+$L(body)>600 Q "the configuration block has no room for so many replicated globals"
	Q $$WHY($ZZVK(223,$$W2($L(body))_$C(R,nu)_$$W2($L(tab)\4)_$C(0,0)_body))
LIST	;the translation list of UCI u for names of kind k (1 "%", 0 others) onto tab
	N nm,e S nm=""
	F  S nm=$O(w(u,k,nm)) Q:nm=""  D
	. ; replication (flag 2; 128 the list's last entry), the set, the name
	. S e=$C(0,0,0,0,0,0,0,0)_$C($S($O(w(u,k,nm))="":130,1:2),w(u,k,nm),0,0,0,0,$L(nm))_nm
	. S tab=tab_e_$E($C(0,0,0),1,4-($L(e)#4)#4)
	Q
WORD(U)	;the UCI word of UCI U of this system, 0 when there is none
	N z S z=$ZUCI(U) Q:z="" 0
	Q $P(z,",",2)*32+$P(z,",")
W2(v)	;16 bits, low byte first
	Q $C(v#256,v\256)
WHY(r)	;the result of code 223 as text
	Q $S(r=0:0,r=9:"the database has no configuration block",r=10:"the configuration block cannot be written",1:"the tables do not fit together (fault "_r_")")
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
