;; Calls of label^routine from sites that made the same call before, whose
;; levels find the routine's names again between calls: values set and
;; read across calls, after an argumentless KILL, a recursive call (each
;; level its own names), a formal of a caller's name, a GOTO to another
;; routine, an error trapped by $ETRAP, an XECUTE, and the routine saved
;; anew with its names in another order.
;; volume: 2048
ZL
T ;called
 Q
S(V) S A=V,B=V*2 Q
G() Q $G(A,"u")_"/"_$G(B,"u")
R(N) Q:N=0 A  N A S A=N Q $$R^T(N-1)_A
F(A) Q A_$G(B,"u")
J S A="j" G J^T2
E S A=1/0 Q
X S X="S A=""x""" X X Q

ZS T
ZL
T2 ;other
 Q
J S B="jj" Q

ZS T2
ZL
U ;caller
RUN N I F I=1:1:3 D S^T(I) W $$G^T()," "
 W !
 K  F I=1:1:2 W $$G^T()," " D S^T(I*10)
 W !
 S A=5 W $$R^T(3)," ",A,!
 W $$F^T(7)," ",A,!
 D J^T W A," ",B,! K A,B
 W $$G^T(),!
 S $ET="S $EC="""" W ""err "",$$G^T(),!" D E^T
 D X^T W A,!
 Q

ZS U
D RUN^U
ZL
T ;called, names in another order
 Q
S(V) S B=V,A=V*3 Q
G() Q $G(A,"u")_"/"_$G(B,"u")

ZS T
D S^T(2) W $$G^T(),!
K  W $$G^T(),!
D S^T(4) K A W $$G^T(),!
