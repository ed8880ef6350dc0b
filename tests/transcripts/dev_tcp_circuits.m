O 56 O 56 U 56 S A=$KEY U 0 W $L(A)>0,!
C 56:(A) U 56 S B=$KEY U 0 W B'=A,!
U 56:(B) W "x"
U 0 W $P($ZE,":",4,5),!
U 56:(B) R X:0 S T=$T,S=$ZB,E=$ZA U 0 W T," ",S," ",$L(X),!
U 56:(B) W /URGENT S D=$D W /SOCKET("") S D(2)=$D U 0 W D," ",D(2),!
U 56:("FFFF") W "x"
U 0 W $P($ZE,":",4,6),!
C 56 U 56
U 0 W $P($ZE,":",4,6),!
