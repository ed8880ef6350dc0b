;; Whole-number arithmetic at its edges: \ truncates toward zero and #
;; takes the divisor's sign for every sign of either operand, on integers,
;; on decimals past the integer range and on both mixed; nested
;; expressions of locals and literals; the lowest integer; results past
;; the integer range, past a decimal's mantissa and past 64 bits; numeric
;; strings and literals in canonic form; zero divisors and undefined
;; operands inside nested expressions; the stored form ($ZB) of results.
S P=17,N=-17,Q=5,R=-5 W P\Q," ",P\R," ",N\Q," ",N\R," ",P#Q," ",P#R," ",N#Q," ",N#R,!
S P=3000000017,N=-3000000017,Q=5,R=-5 W P\Q," ",P\R," ",N\Q," ",N\R," ",P#Q," ",P#R," ",N#Q," ",N#R,!
S P=17,Q=3000000005,R=-3000000005 W P\Q," ",P\R," ",-P\Q," ",-P\R," ",P#Q," ",P#R," ",-P#Q," ",-P#R,!
S P=3000000017,Q=3000000005,R=-3000000005 W P\Q," ",P\R," ",-P\Q," ",-P\R," ",P#Q," ",P#R," ",-P#Q," ",-P#R,!
S P=3000000017,Q=3000000005 W $ZB(P#5,1,7)," ",$ZB(P\Q,1,7)," ",$ZB(P-Q,1,7)," ",$ZB(17\Q,1,7)," ",$ZB(-P#Q,1,7),!
S M=-2147483647-1 W M\-1," ",M#-1," ",M\1," ",M#1," ",-M," ",M-1," ",M*-1," ",-M\2,!
S M=-2147483647-1 W $ZB(M\-1,1,7)," ",$ZB(M#-1,1,7)," ",$ZB(-M,1,7)," ",$ZB(M*-1,1,7),!
S I=5,T=0 S T=T+(I\7)+(I#7)+(-I\13)+(-I#13) W T," ",$ZB(T,1,7),!
S I=999,T=3000000000 S T=T+(I\-7)+(I#-11)+(-I\-13)+(-I#-17)+(I\7)+(-I#13) W T," ",$ZB(T,1,7),!
S A=2147483647,B=2 W A+1," ",A*B," ",A*B*B\B," ",(A+1)#B," ",$ZB(A+1,1,7)," ",$ZB(A*B*B\B,1,7),!
S A=72057594037927935 W A+1," ",A+A," ",A*10," ",A\7," ",A#7," ",-A-1,!
S A=4294967296 W A*A," ",A*A\7," ",A*A#7," ",A*A*A," ",9223372036854775807*10,!
S A=-(3000000000-3000000000),B=7 W A\B," ",$ZB(A\B,1,7)," ",A#B," ",$ZB(A#B,1,7)," ",-B\3000000000," ",$ZB(-B\3000000000,1,7),!
W -0," ",1E3\7," ",1E3#7," ",.5#1," ",-.5\1," ","007"+1," ","12abc"\5," ","-0"*1," ","1E3"#7," ",".5"+.5,!
S S="12abc",Z="007",E=2.5 W S\5," ",S#-5," ",Z+Z," ",Z*3," ",E\1," ",E#2," ",-E\1," ",-E#2,!
S A=7,B=0 W A\B
S A=7,B=0 W 1+(A#B)
S A=3000000000,B=0 W (A+1)\B
S A=7 K U W 1+(A*(U\2))
S A=7,B=3 W A\B+(A#B)*(A-B)-(A*-B)+(-A\-B)-(-A#-B),!
S A=2147483647,B=1,M=72057594037927935,N=-(3000000000-3000000000) W A+B-B," ",$ZB(A+B-B,1,7)," ",A-A+A+B," ",-A-B-B+B+B," ",$ZB(-A-B-B+B+B,1,7)," ",N+0-0," ",$ZB(N+0-0,1,7)," ",N-0+N,!
S M=72057594037927935 W M+1-1," ",$ZB(M+1-1,1,7)," ",M-M+1," ",$ZB(M-M+1,1,7)," ",M+M-M," ",1+2+.5+3," ",1E10+1-1," ",$ZB(1E10+1-1,1,7)," ","3"+"4abc"-1," ",0-0-0+0," ",$ZB(0-0-0+0,1,7),!
S A=3000000000 W A+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1," ",$ZB(A-A+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1,1,7)," ",1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+A,!
S A=3000000000 K U W A+1+U+1
