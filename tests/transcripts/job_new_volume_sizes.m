;; volume: 4096
R	S D=D+1 Q:D'<N  D R Q
F(N)	Q:N<1 0 Q $$F(N-1)+1
C(N)	Q:N<1 "" Q $$C(N-1)_$C(N#26+65)
K A F I=0:1:999999 S A(I\1000,I#1000)=I
S N=0,X="" F  S X=$O(A(X)) Q:X=""  S N=N+$O(A(X,""),-1)+1
W N," ",A(999,999)," ",$D(A(1000))
K A W $D(A)
S D=0,N=5000 D R W D
W $$F(5000)
S X=$$C(5000) W $L(X)," ",$E(X,1,5)
S X=$J("",32763)_"x" W $L(X),$E(X,32760,32764)," ",$L(X_"abcd"),$E(X_"abcd",32764,32768)
S Y=X_"abcde"
W $P($ZE,">"),">"
