;; The executor's inline forms of the numeric operators, IF and SET give
;; what the general path gives, stored form included ($ZB(V,1,7) shows an
;; integer's bytes differ from a decimal's): # of two locals holding whole
;; decimals, integers, a zero or a fraction; unary minus; negative literal
;; operands; sums with a zero operand (a decimal zero keeps its sign);
;; IF and postconditionals on locals holding numbers; SET copies.
S A=3000000000*7,B=-1000003 W A#B," ",-A#B," ",A#-B," ",$ZB(A#B,1,7),!
S A=3000000000*7,B=7 W A#B," ",$ZB(A#B,1,7)," ",B#A," ",$ZB(B#A,1,7),!
S A=3000000000-3000000000,B=3000000000*2 W A#B," ",$ZB(A#B,1,7),!
S A=-(3000000000-3000000000),B=-3000000000 W A#B," ",$ZB(A#B,1,7),!
S A=7.5,B=2 W A#B," ",$ZB(A#B,1,7),!
S A="12abc",B=5,C=3000000000 W A#B," ",C#A," ",$ZB(C#A,1,7),!
S A=-7,B=3 W A#B," ",B#A," ",$ZB(A#B,1,7),!
S A=3000000000,B=3000000000-3000000000 W A#B
S A=-7,B=0 W A#B
S X=-2147483647-1 W -X," ",$ZB(-X,1,7)," ",--X," ",$ZB(--X,1,7),!
S X=-2147483647-1,Y=7 W -X+0," ",$ZB(-X+0,1,7)," ",-X\1," ",-X#3," ",-Y\2," ",-Y#-3," ",-Y*2," ",$ZB(-Y*2,1,7),!
S X=5,Y=3000000000*7,Z="12abc",E=-2.5 W -X," ",--X," ",-Y," ",$ZB(-Y,1,7)," ",-Z," ",-E,!
S X=-(3000000000-3000000000) W X," ",$ZB(X,1,7)," ",$ZB(-X,1,7),!
S I=20 W I\-7," ",I#-7," ",-I\-7," ",-I#-7," ",I+-3," ",I*-2," ",I-(-3)," ",I>-1," ",I<-1,!
S I=3000000000 W I\-7," ",I#-7," ",-I\-7," ",-I#-7," ",$ZB(I\-7,1,7)," ",$ZB(-I#-7,1,7),!
S T=3000000000*7 W T+0," ",$ZB(T+0,1,7)," ",0+T," ",$ZB(T-0,1,7)," ",$ZB(T+(5#5),1,7),!
S Z=-(3000000000-3000000000) W Z+0," ",$ZB(Z+0,1,7)," ",$ZB(Z+Z,1,7)," ",$ZB(Z-Z,1,7)," ",$ZB(0-Z,1,7)," ",$ZB(Z+1,1,7),!
S Z=3000000000-3000000000,N=-(3000000000-3000000000) W $ZB(Z+N,1,7)," ",$ZB(N+Z,1,7)," ",$ZB(N-Z,1,7)," ",$ZB(N+-0,1,7),!
S T=2147483647 W T+1," ",$ZB(T+1,1,7)," ",T+0," ",$ZB(T+0,1,7),!
S T=72057594037927935 W T+1," ",T+0," ",$ZB(T+0,1,7),!
S X=3000000000-3000000000 I 'X W "zero ",$T,!
S X=3000000000 I X W "big ",$T,!
S X=3000000000 I 'X W "never"
W $T,!
S X=.5 I X W "half",!
S X=-.5 I 'X W "never"
W $T,!
S X="0.5" I X W "text",!
S X=0 W:'X "not zero" W:X "never",!
S X=3000000000-3000000000 W:X "never" W:'X "dec zero",!
K X I 'X W "undefined"
S X=7 F  S X=X-1 I 'X W "counted down",! Q
S A=3000000000*7,B=A,C=B,D=-2.5,E=D,F=12,G=F W B," ",C," ",$ZB(C,1,7)," ",E," ",G," ",$ZB(G,1,7),!
S A=3000000000*7,B="text",B=A W B," ",$ZB(B,1,7),!
F I=1:1:5 S A=I*7919+13,B=I*104729#1000003+1 F  S R=A#B,A=B,B=R I 'B W A," " Q
W !,"done"
