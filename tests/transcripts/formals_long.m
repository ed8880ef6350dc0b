;; A formal list longer than sixteen names: values, empty actuals and
;; references past the sixteenth, a formal named like a variable that a
;; later actual passes by reference, and one actual too many.
L(A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R)	S Q=Q_"q",R=R_"r" W A,B,$D(C),P,! Q
S A="a",Q="q0",P="p0"
D L(1,2,,,,,,,,,,,,,,"p",.A,.Q) W A,"|",Q,"|",P,!
D L(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19)
W A,"|",Q,!
