A	W "a" Q
D	W "1" D  W "5"
	. W "2"
	. D  
	. . W "3"
	. W "4"
	W "6" Q
T	I 1 D  W $T
	. I 0
	Q
G	W "g" G G2
	W "never"
G2	W "g2" Q
L	W "l" Q:$D(Y)  S Y=1 D L W "m" Q
D A W "b"
D D
D T
I 0 D T W $T
G G
D L W "n"
K Y D:0 A D:1 A,A:0,A
S V="A" D @V W $ST
D A+1 W "|"
X "D A Q  W 9" W "x"
X "G G2" W "x"
