;; Local arrays from 1,000 to 1,000,000 keys under one node, keys in order
;; and in a random order (a Park-Miller generator): the time of one SET,
;; one fetch, one $ORDER step and one KILL of a node, in microseconds.
;; Each figure is a million operations (M arrays of N keys) less the same
;; loop without the operation.  $H counts whole seconds, so a window starts
;; at a tick and the part of a second left after it is measured by a spin
;; loop calibrated against a whole second (the fastest of three).  The
;; machine's load moves the figures by about 0.1 us.  A first round of a
;; million nodes set and killed puts the partition's memory in place
;; beforehand.  bench/locals_store.cpp measures the store alone.
;; args: +PARTSIZE=131072
F I=1:1:1000000 S A(I)=I
K A
S W="S T=$H F  Q:$H'=T",E="S C=0,T=$H F  S C=C+1 Q:$H'=T"
X W X E S P=C X E S:C>P P=C X E S:C>P P=C
S Z="X W S T0=$P($H,"","")*86400+$P($H,"","",2) X J X E S D=$P($H,"","")*86400+$P($H,"","",2)-T0-(C/P)"
S L="ordered",Q(1)="F R=1:1:M F I=1:1:N S X=I",Q(2)="F R=1:1:M F I=1:1:N S A(R,I)=I",Q(3)="F R=1:1:M F I=1:1:N S X=A(R,I)",Q(4)="F R=1:1:M S K="""" F  S K=$O(A(R,K)) Q:K=""""",Q(5)="F R=1:1:M F I=1:1:N K A(R,I)"
S O="S M=1000000/N F H=1:1:5 S J=Q(H) X Z S D(H)=D"
S V="W L,$J(N,9),""  SET"",$J(D(2)-D(1),8,3),""  fetch"",$J(D(3)-D(1),8,3),""  $ORDER"",$J(D(4)-D(1),8,3),""  KILL"",$J(D(5)-D(1),8,3),"" us"",$S($D(A):"" (nodes left)"",1:""""),!"
F N=1000,10000,100000,1000000 X O,V
S L="random",G="S X=X*16807#2147483647",Q(1)="F R=1:1:M S X=R F I=1:1:N "_G,Q(2)=Q(1)_",A(R,X)=I",Q(3)=Q(1)_",Y=A(R,X)",Q(5)=Q(1)_" K A(R,X)"
F N=1000,10000,100000,1000000 X O,V
