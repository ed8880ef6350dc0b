CATCH	W $P($ZE,">"),">",$ST,! S $EC="" Q
X "W 1" X "X ""W 2""" W !
X "W 1 Q  W 2" W 3,!
X:0 "W 9" X "W 4":1,"W 5":0 W !
X "S Y=$ST" W Y,!
X "S (A,B,C,D,E,F,G,H,I,J,K)=1 W A+B+C+D+E+F+G+H+I+J+K,!"
S T="W 1,"" """ X T X T X T W !
S T="W 2" X T X T S T="W 3" X T W !
X "W 1/0"
X "X ""S Q=1/0"""
X "W 1 Q 2"
S $ZT="CATCH",X="X X" X X
W "alive",!
X ""
X U
S U=1 X U
