S X=1,X(1)="a",Y=2 X "N X S X=5,X(2)=6 W X,$D(X(1))" W X,X(1),$D(X(2))
X "N Q S Q=1 W Q" W $D(Q)
X "N Y S Y=3 N Y S Y=4 W Y" W Y
S A=1,B=2 X "N (A) W $D(B),$D(X) S B=7,C=8,A=9" W A,B,$D(C),X
X "N  W $D(A) S A=3,Z=1" W A,$D(Z)
S N="Y" X "N @N S Y=8 W Y" W Y
X "N X X ""S X=3 W X"" W X" W X
X "S X=4 N X" W X
I 1 X "N $T I 0" W $T
X "N $ES W $ES" W $ES
X "S $ET=""Q"" X ""N $ET S $ET=1"" W $ET"
K  S X=1,X(1)="a",X(2)="b" X "ZN X S X(5)=1,X=9,X(2)=""c"" K X(1)" ZW
K  S X=1,X(1)="a" X "ZN X K X" ZW
K  X "ZN Q S Q=1" W Q
K  S X=1 X "N X S X=2 X ""N (X) S X=3,Y=4 W X"" W X,$D(Y)" W X,$D(Y)
K  F I=1:1:3 X "N I S I=9" W I
K  S X=1 X "F I=1:1:3 Q:I=2  W I" W " ",I
K  X "N X S X=1 S Y=1/0" W $D(X)
W $D(X)
K  S X=1 X "N X S X=2 ZW"
