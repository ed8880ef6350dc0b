;; S X=Y with Y a local holding a number: an integer, a whole decimal past
;; the integer range, a fraction, into a variable holding a text, a killed
;; one, an object-free alias and the variable itself; $ZBOOLEAN shows that
;; the copy keeps the number's stored form (integer or decimal).
S Y=12,X="text" S X=Y W X," ",X_"",!
S Y=3000000000*7 S X=Y W X," ",X+1,!
S Y=-2.5,X=1 S X=Y W X," ",X*2,!
S Y=4,X=5 K X S X=Y W X,!
S Y=7 S Y=Y W Y,!
S P=3000000000#1000003,Q=P W P," ",Q," ",$ZB(Q,1,7)," ",$ZB(991003,1,7),!
S P=12345\7,Q=P W Q," ",$ZB(Q,1,7),!
A(Z)	S Z=Y Q
S Y=99,W=1 D A(.W) W W,!
K Y S X=Y
W $D(X),!
