ZI "A N X S X=2 D B W X Q"
ZI "B W X S X=3 Q"
ZI "C N (Y) W $D(X) S X=5,Y=6 D B W X,Y Q"
ZI "E(P) N Z S Z=P,P=P+1 W P,Z Q"
ZI "F(N) Q:N<2 1 Q N*$$F(N-1)"
ZI "G F I=1:1:5 Q:I=3  W I"
ZI " W ""g"",I Q"
ZI "H F I=1:1:3 D B W I"
ZI " Q"
ZI "J F I=1:1:3 G K:I=2 W I"
ZI " Q"
ZI "K W ""k"",I Q"
ZI "L ZN X S X(9)=9 K X(1) Q"
ZI "M F I=1:1 Q:I>2  D  W ""."""
ZI " . W I Q:I=1  W ""x"""
ZI " Q"
S X=1 D A W X
S X=1,Y=1 D C W X,Y
S P=7,Z=1 D E(3) W " ",P,Z
S Y=5 D E(.Y) W " ",Y,Z
W $$F(5)
D G
K  S X=0 D H
D J
K  S X=1,X(1)=1 D L ZW X
D M
