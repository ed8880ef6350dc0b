;; SET of the remainder of two locals (S R=A#B, Euclid's step) and numeric
;; literals past the small form, as the general path forms and stores them:
;; every sign, integers, whole decimals, a decimal zero, mixed operands,
;; fractions and text, a new, undefined or text target, zero divisors and
;; undefined operands, other operand shapes; the stored form ($ZB).
S A=17,B=5 S R=A#B,Q=B#A W R," ",Q," ",$ZB(R,1,7),!
S A=3000000017,B=5 S R=A#B,Q=-A#B W R," ",Q," ",$ZB(R,1,7),!
S A=-3000000017,B=3000000005 S R=A#B,Q=B#A W R," ",Q," ",$ZB(R,1,7)," ",$ZB(Q,1,7),!
S A=3000000000-3000000000,B=7 S R=A#B W R," ",$ZB(R,1,7),!
S A=-(3000000000-3000000000),B=-3000000000 S R=A#B W R," ",$ZB(R,1,7),!
S A=7.5,B=2 S R=A#B W R,!
S A="12abc",B=5,C=3000000000 S R=A#B,Q=C#A W R," ",Q," ",$ZB(Q,1,7),!
K R S A=3000000000*7,B=-1000003 S R=A#B W R," ",$ZB(R,1,7),!
S NEWNAME=0 K NEWNAME S A=3000000000*7,B=1000003 S NEWNAME=A#B W NEWNAME," ",$ZB(NEWNAME,1,7),!
S R="text",A=3000000000,B=7 S R=A#B W R," ",$ZB(R,1,7),!
S A=17,B=3000000000 S R=A#5,Q=-A#-5,P=A#B W R," ",Q," ",P," ",$ZB(P,1,7),!
S R=1,A=3000000000,B=0 S R=A#B
W R,!
S A=7 K B S R=A#B
S A=72057594037927935,B=72057594037927934 S R=A#B,Q=B#A W R," ",Q," ",$ZB(R,1,7),!
S A=70000,B=-70000 W A*70000," ",A\70000," ",B#70000," ",A+2147483647," ",A*-70000," ",2147483647-A," ",$ZB(A*70000,1,7),!
S A=3 W A*2.5," ",A+1E10," ",A-123456.75," ",A*2147483648," ",A#100000," ",$ZB(A+1E10,1,7),!
