;; volume: 4096
;; load: %zvkcomp
F I=1:1:3000 S ^G(I)=$J(I,40)
F I=1:1:3000 K:I#5 ^G(I)
S X=^G(5) W $ZZVK(1002,1011,1011)
S N=0,I="" F  S I=$O(^G(I)) Q:I=""  S N=N+1 I ^G(I)'=$J(I,40) W "BAD ",I,!
W N,",",^G(3000),",",$D(^G(2999))
W $ZZVK(1002,1011,1011),",",$ZZVK(1002,1011,1011,99)
S ^G(5)=1 W ^(5),",",$ZZVK(1002,1011,1011),",",^(5)
W $D(^NONE),",",$ZZVK(1002,1011,1011)
W $ZZVK(1002,1011)
W $ZZVK(1002,1011,1011,7,1)
F I=1:1:2000 S ^H(I)=$J(I,30)
F I=1:1:2000 K:I#4 ^H(I)
D GLOBAL^%zvkcomp("H")
W $$RUN^%zvkcomp("H",1011,1011)
D GLOBAL^%zvkcomp("NOPE")
W $$RUN^%zvkcomp("1X",1011,1011),",",$$RUN^%zvkcomp("",1,1)
S N=0,I="" F  S I=$O(^H(I)) Q:I=""  S N=N+1 I ^H(I)'=$J(I,30) W "BAD ",I,!
W N
D ^%zvkcomp
