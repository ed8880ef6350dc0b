S X=1,Y="abc",Z=2.5 W X," ",Y," ",Z
S A=1 S (A,B)=A+1 W A," ",B
S X(1)=1,X("1")=2,X("01")=3,X("1.0")=4 W X(1)," ",X("01")," ",X("1.0")," ",$D(X("1E0"))
S I=1,(V(I),I)=5 W V(1)," ",I
S X="ab" S X=X_X_X W X
S X="abcdef" S (X,Y)=$E(X,2,9) W X,"|",Y
S X="AB" S $E(X,5)="Z" W "[",X,"]"
S X="AB" S $E(X,3,2)="Z" W "[",X,"]"
S X="abcdef" S $E(X,2,3)="" W X
S X="abc",N=2 S $E(X,N,N+1)="ZZZ" W X
S X="a" S $P(X,",",3)="c" W X
S X="a" S $P(X,",",2,1)="c",$P(X,",",0)="d" W X
S X="a,b",Y="y",Q="q" S ($P(X,",",2),$P(Y,",",0))=Q W X,"|",Y
S X="a,b,c,d" S $P(X,",",2,3)="Z" W X
S X="a::b::c",D="::" S $P(X,D,2)="Z" W X
S X="a,b,c",F=0,L=1 S $P(X,",",F,L)="Z" W X
K Y S $P(Y,"^",3)=5 W Y
S N="V(2)",@N=7 W V(2)
S N="V",@N@(3)=8 W V(3)
S $X=40 W $X
S $ET="W 1" W $ET S $ET=""
S $X=-1
S $EC="M1,"
S $L(X)=1
S X="" S $E(X,70000)=1
S X("")=1
S N="" S @N=1
S N="A B" S @N=1
ZW X,V
