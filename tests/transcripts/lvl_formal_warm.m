;; Formals and NEW bound from routine code, where each name's compiled slot
;; already holds its entry: a second round finds the slot warm.  Names that
;; are killed, hold only subscripts, are passed by reference to a formal of
;; the same name, or are NEWed again inside a call must all come back.
V(A)	S A=$G(A)+1 W $D(A)," " Q
N1	N A S A="n" Q
S2(A)	S A(2)=2 W $D(A) Q
RUN	F K=1:1:2 D ROUND W "|"
	Q
ROUND	K A D V(5) W $D(A),";"
	S A=1 D V(.A) W A,";"
	K A S A(1)=1 D V(7) W $D(A),$D(A(1)),";"
	K A S A(1)=1 D V(.A) W A,$D(A(1)),";"
	S A=4 D N1 W A,";"
	K A D N1 W $D(A),";"
	S A=3 D S2(.A) W A,$D(A(2)),";"
	S A=5 D S2(A) W A,$D(A(2)),";"
	Q
D RUN
