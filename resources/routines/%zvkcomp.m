%zvkcomp	;global compaction: refills data blocks that KILLs left part empty
	;
	; D ^%zvkcomp shows the usage.  GLOBAL compacts one global and writes
	; what it did; $$RUN does the same work for a script and returns
	; "freed^status".
	W !,"Global compaction: moves nodes into the data block on their left and"
	W !,"frees the blocks that empty out.  Fills are in bytes, at most 1011."
	W !,"  D GLOBAL^%zvkcomp(name[,pointer fill[,data fill]])"
	W !,"      compacts ^name from its first node (fills 1011 and 950 by default)"
	W !,"  S R=$$RUN^%zvkcomp(name,pointer fill,data fill[,wait class])"
	W !,"      the same without output; R is freed^status, status 0 done,"
	W !,"      1 stopped (run again to go on), 2 another system, 3 no such"
	W !,"      global, 4 blocks that do not hold together (nothing written)",!
	Q
GLOBAL(G,P,D)	;compact ^G and report
	N R,S S R=$$RUN($G(G),$G(P,1011),$G(D,950)),S=$P(R,"^",2)
	W !,"^",$G(G),": ",+R," block",$S(+R=1:"",1:"s")," freed"
	W $S(S=1:", stopped",S=2:", on another system",S=3:", no such global",S=4:", blocks that do not hold together",1:""),!
	Q
RUN(G,P,D,C)	;compact ^G from its first node: freed^status
	I G'?1(1"%",1A).AN Q "0^3"
	N X S X=$D(@("^"_G))
	Q $ZZVK(1002,P,D,$G(C,7))
