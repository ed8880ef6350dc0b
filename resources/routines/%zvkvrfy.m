%zvkvrfy	;checks the block structure of the database
	;
	; ALL walks every global directory with its globals, every routine
	; directory with its routines and every map block of a volume group;
	; GLOBAL walks one global.  Each prints a report; called as a function
	; each returns the number of errors found instead (Q=1: no report).
	W !,"%zvkvrfy: checks the block structure of the database",!
	W "  D ALL^%zvkvrfy([group])           every tree and map of a volume group",!
	W "  D GLOBAL^%zvkvrfy(""NAME"")         one global of the job's UCI",!
	W "  S n=$$ALL^%zvkvrfy(group,1)       the number of errors, no report",!
	W "  S n=$$GLOBAL^%zvkvrfy(""NAME"",1)   the same for one global",!
	Q
ALL(G,Q)	;every tree and map of volume group G (default: the job's group)
	N E,U,UT,NG,I,R,DONE,S
	S G=$G(G) S:G="" G=$P($ZUCI(""),",",2) S Q=+$G(Q),E=0,S="G"_G
	O 63 V 0:S S UT=$V(544,0,4),NG=$V(552,0,2)
	I 'Q W !,"Checking volume group ",G,!
	F U=1:1:15 V UT:S I $V(U-1*64,0,2) D
	. S R=$V(U-1*64+4,0,4) I R,'$D(DONE(R)) S DONE(R)="",E=E+$$ONE(R,G,"UCI "_U_": global directory and globals",Q)
	. V UT:S S R=$V(U-1*64+8,0,4) I R,'$D(DONE(R)) S DONE(R)="",E=E+$$ONE(R,G,"UCI "_U_": routine directory and routines",Q)
	F I=0:1:NG-1 S E=E+$$ONE(I*512+1,G,"map of blocks "_(I*512)_"-"_(I*512+511),Q)
	C 63
	I 'Q W $S(E:E_" error"_$S(E>1:"s",1:""),1:"No errors")," found",!
	Q:$Q E Q
GLOBAL(N,Q)	;one global of the job's UCI (name without "^")
	N T,E
	S Q=+$G(Q),T=$ZBN(@("^"_N))
	I 'T W:'Q !,"No global ^",N,! Q:$Q 0 Q
	I 'Q W !,"Checking ^",N,!
	S E=$$ONE(T,$P($ZUCI(""),",",2),"^"_N,Q)
	I 'Q W $S(E:E_" error"_$S(E>1:"s",1:""),1:"No errors")," found",!
	Q:$Q E Q
ONE(B,G,T,Q)	;walks from block B of group G; reports under the title T
	N R,I,X
	S R=$ZV(B,0,G,100)
	I 'Q W "  ",T," (block ",B,"): ",$S(R="":"ok",1:$L(R,"^")_" error"_$S($L(R,"^")>1:"s",1:"")),!
	I R'="",'Q F I=1:1:$L(R,"^") S X=$P(R,"^",I) D
	. W "    error ",$P(X,",")," in block ",$P($P(X,",",2),":")," (path ",$P(X,",",2),") at offset ",$P(X,",",3),": ",$$TEXT($P(X,",")),!
	Q $S(R="":0,1:$L(R,"^"))
TEXT(C)	;the meaning of an error code
	N I,L
	F I=1:1 S L=$T(CODES+I) Q:L=""  I $P(L,";",3)=C Q
	Q $S(L="":"error "_C,1:$P(L,";",4))
CODES	;the error codes of the block walk
	;;1;a block of a type that cannot occur here
	;;2;a bad block type or an undefined value type
	;;3;the block's type differs from what its parent expects
	;;4;the block is free in its map block
	;;5;the right link differs from the next block expected
	;;6;the block number in the trailer differs from the block's place
	;;10;the first node has a prefix count
	;;11;a node stores no key bytes
	;;12;a prefix count exceeds the previous key's length
	;;13;an empty global name
	;;14;a prefix shorter than the global name
	;;15;a global name longer than 8 characters
	;;16;a global name that is not ended
	;;17;an invalid character in the global name
	;;18;a key that does not end with a zero byte
	;;20;the first key's length differs from the parent's key
	;;21;the first key differs from the parent's key
	;;22;a key of 256 bytes or more
	;;30;keys out of order or a key of another global
	;;31;a key not above the last key of the block below
	;;32;prefix compression not maximal
	;;33;a non-digit in a numeric subscript
	;;34;a subscript not properly ended
	;;35;data after an empty-string subscript
	;;36;a leading zero in a numeric subscript
	;;40;nodes run past the end of the used data
	;;50;a missing block pointer
	;;51;the walk is 512 levels deep
	;;52;a routine chain longer than its header says
	;;53;a routine chain shorter than its header says
	;;54;a zero pointer in a long value's block list
	;;55;a long value under a pointer block that is not type 66
	;;56;a pointer block of type 66 that is not a bottom level
	;;57;a long value in a data block that is not type 67
	;;58;the links of a long value's blocks are wrong
	;;59;a long value's block other than the last is not full
	;;60;a free block before the map's lowest-free hint
	;;61;the map's free count differs from its entries
	;;63;a map block at a number that is not 1 modulo 512
	;;64;the map block's own entry is not the system state
	;;65;a routine whose header counts no p-code blocks
	;;66;a routine whose code is in the other byte order, with no twin to run
	;;67;a routine whose p-code lines do not hold together
	;;68;a routine whose p-code is of a format this system does not run
	;;70;the block (or its map block) cannot be read
