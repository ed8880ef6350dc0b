ZVKEX	;routines the client library's examples call
ADD(A,B)	;the sum of A and B
	Q A+B
GREET(WHO,N)	;a greeting for WHO; N receives its length
	N G S G="Hello, "_WHO,N=$L(G)
	Q G
TOTAL(L,N)	;the sum of the elements of array L; N receives how many it has
	N I,S S (S,N)=0,I="" F  S I=$O(L(I)) Q:I=""  S S=S+L(I),N=N+1
	Q S
SCALE(M,F)	;multiplies each element M(I,J) of a two-dimensional array by F
	N I,J S I="" F  S I=$O(M(I)) Q:I=""  S J="" F  S J=$O(M(I,J)) Q:J=""  S M(I,J)=M(I,J)*F
	Q
