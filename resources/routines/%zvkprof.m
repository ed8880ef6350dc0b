%zvkprof	;the profiler: commands per routine level, references per global
	;
	; ON builds a profile table in memory from $ZZVK(1) and installs its
	; address in the system area (VIEW 48:-4); from then on the engine
	; counts into it.  OFF stops counting (the table and what it holds
	; stay until FREE).  GET copies the table into a local array, REPORT
	; prints it.  HIST adds the READ response histogram (time and command
	; bounds, ascending; the last of each should cover every value).
	; The memory's addresses are kept in the local %zvkprof.
	W !,"%zvkprof: the profiler",!
	W "  D ON^%zvkprof               count from now on (table of 100 entries)",!
	W "  D START^%zvkprof(n)         the same with a table of n entries",!
	W "  D OFF^%zvkprof              stop counting; ON again goes on counting",!
	W "  D REPORT^%zvkprof           what was counted",!
	W "  D GET^%zvkprof(.R)          R(""R"",name)=commands^global references",!
	W "                              R(""G"",name)=references, R(""MISS"")=not counted",!
	W "  D FREE^%zvkprof             stop and give the memory back",!
	W "  D HIST^%zvkprof(""1,5,60"",""10,100,1000"")  READ response histogram",!
	Q
ON	;counts from now on, in a table of 100 entries when there is none yet
	D START(100) Q
START(N)	;installs the table (a new one of N entries when there is none)
	N A,S S A=$V(48,-4,4) I A Q
	I '$D(%zvkprof("table")) D NEW($S(N>0:N,1:100)) Q:'$D(%zvkprof("table"))
	S A=$P(%zvkprof("table"),"^")
	VIEW 48:-4:A:4
	Q
NEW(N)	;a table of N entries, cleared by the engine when installed
	N A,S
	S S=$$SIZE(N),A=$ZZVK(1,S) I 'A W !,"%zvkprof: no memory for ",N," entries" Q
	VIEW A:-1:N:2 VIEW A+2:-1:0:2
	S %zvkprof("table")=A_"^"_S_"^"_N
	Q
SIZE(N)	;bytes of a table of N entries
	Q 32+(16*N)+(24*N)
OFF	;stops counting
	VIEW 48:-4:0:4
	Q
FREE	;stops counting and gives the table and the histogram back
	N T
	D OFF VIEW 52:-4:0:4
	F T="table","hist" I $D(%zvkprof(T)) I $ZZVK(2,$P(%zvkprof(T),"^"),$P(%zvkprof(T),"^",2))
	K %zvkprof
	Q
GET(R)	;the table's entries into R
	N A,C,I,E,K,L,NM,N
	K R S N=$P($G(%zvkprof("table")),"^",3) I 'N Q
	S A=$P(%zvkprof("table"),"^"),C=$V(A+2,-1,2)
	F I=0:1:C-1 S E=A+32+(16*N)+(24*I) D
	. S L=$V(E+8,-1,1),K=$V(E+9,-1,1),NM=$S(L:$V(E+14,-1,L,1),1:"")
	. I K=0 S:NM="" NM="(console)" S R("R",NM)=$V(E,-1,4)_"^"_$V(E+4,-1,4) Q
	. S R("G",NM)=$V(E,-1,4)
	S R("MISS")=$V(A+12,-1,4)_"^"_$V(A+16,-1,4)
	Q
REPORT	;prints what was counted
	N R,K,NM
	D GET(.R)
	I '$D(R) W !,"%zvkprof: no profile table" Q
	W !,"Routine levels: commands, global references"
	S NM="" F  S NM=$O(R("R",NM)) Q:NM=""  W !,"  ",NM,?14,$P(R("R",NM),"^"),?26,$P(R("R",NM),"^",2)
	W !,"Globals: references"
	S NM="" F  S NM=$O(R("G",NM)) Q:NM=""  W !,"  ^",NM,?14,R("G",NM)
	W !,"Not counted (table full): ",$P(R("MISS"),"^")," commands, ",$P(R("MISS"),"^",2)," references",!
	Q
HIST(TB,CB)	;installs a READ response histogram: time bounds TB, command bounds CB
	N A,S,NT,NC,I
	S NT=$L(TB,","),NC=$L(CB,","),S=4+(4*(NT+NC))+(4*NT*NC)
	VIEW 52:-4:0:4
	I $D(%zvkprof("hist")) I $ZZVK(2,$P(%zvkprof("hist"),"^"),$P(%zvkprof("hist"),"^",2))
	S A=$ZZVK(1,S) I 'A W !,"%zvkprof: no memory for the histogram" Q
	F I=0:4:S-4 VIEW A+I:-1:0:4
	VIEW A:-1:NC:2 VIEW A+2:-1:NT:2
	F I=1:1:NC VIEW A+(4*I):-1:$P(CB,",",I):4
	F I=1:1:NT VIEW A+(4*(NC+I)):-1:$P(TB,",",I):4
	S %zvkprof("hist")=A_"^"_S_"^"_NT_"^"_NC
	VIEW 52:-4:A:4
	Q
HGET(H)	;the histogram's counters: H(time bound,command bound)=count
	N A,NT,NC,T,C,B
	K H I '$D(%zvkprof("hist")) Q
	S A=$P(%zvkprof("hist"),"^"),NT=$P(%zvkprof("hist"),"^",3),NC=$P(%zvkprof("hist"),"^",4),B=A+4+(4*(NT+NC))
	F T=1:1:NT F C=1:1:NC S H($V(A+(4*(NC+T)),-1,4),$V(A+(4*C),-1,4))=$V(B+(4*((T-1)*NC+C-1)),-1,4)
	Q
