;; \ and # of a local (or its negation) by a small literal inside a run of
;; sums, as a sum's operand is answered without the operators' entry: every
;; sign of either operand, the lowest integer negated or divided by -1,
;; results past the integer range, decimal, text and undefined locals, zero
;; divisors; the stored form ($ZB) of each sum.
S I=20,T=0 W T+(I\7)+(I#7)+(-I\7)+(-I#7)+(I\-7)+(I#-7)+(-I\-7)+(-I#-7)," ",$ZB(T+(I\7)+(-I#-7),1,7),!
S I=-20,T=0 W T+(I\7)+(I#7)+(-I\7)+(-I#7)+(I\-7)+(I#-7)+(-I\-7)+(-I#-7),!
S I=0,T=5 W T+(I\7)+(I#-7)+(-I\3)-(-I#3)," ",$ZB(T+(I\7)+(I#-7),1,7),!
S M=-2147483647-1,T=0 W T+(-M\7)+0," ",$ZB(T+(-M\7)+0,1,7)," ",T+(M\-1)+0," ",$ZB(T+(M\-1)+0,1,7)," ",T+(-M#7)+0," ",T+(M#-1)+0," ",$ZB(T+(M#-1)+0,1,7),!
S M=2147483647,T=0 W T+(-M\1)+0," ",T+(M\-1)+0," ",$ZB(T+(M\-1)+0,1,7)," ",T+(-M#-1)-1,!
S I=3000000000,T=1 W T+(I\7)+(I#7)," ",$ZB(T+(I\7)+(I#7),1,7)," ",T+(-I\7)+(-I#7)," ",$ZB(T-(-I\7)-0,1,7),!
S I=2147483647,T=2147483647 W T+(I\1)+(I#1)," ",$ZB(T+(I\1)+(I#1),1,7),!
S J="12abc",K=-7.5,T=1 W T+(J\5)+(J#-5)," ",T+(K\2)+(-K#2)," ",$ZB(T+(K\2)+(-K#2),1,7)," ",T+(-K\-2)-0,!
S I=7,T=1 W T+(I\0)+1
S I=7,T=1 W T+1-(I#0)
S I=7,T=1 W T+1-(-I#-0)
K U S T=1 W T+(-U#2)+1
