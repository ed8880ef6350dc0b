%zvkops	;system operations the engine calls
	;
	; NEWPART runs when a job starts, ENDPART when it halts; SORTS answers
	; the sorts-after operator.
	Q
NEWPART	;start of a job
	Q
ENDPART	;end of a job
	Q
SORTS(A,B)	;1 when A comes after B in subscript order, else 0
	I A=B Q 0
	I A="" Q 0
	I B="" Q 1
	N X S X(A)="",X(B)=""
	Q $O(X(""))=B
