;; IF and its negation on a local, as the truth of its value: integers and
;; decimals, zero, a decimal zero of either sign, fractions, whole decimals,
;; texts, undefined, killed; $TEST after each.
S B=0,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=1,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-1,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-2147483648,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=2147483647,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=3000000000,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-3000000000,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=3000000000-3000000000,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-(3000000000-3000000000),T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=3000000000#3000000000,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=.5,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-.000001,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=1E-20,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=3000000000.5,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=0.0,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="0",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="1",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="abc",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=" 1",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="0.5x",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="-0",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B="1E1",T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=1E30-1E30,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=72057594037927935,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=4294967296,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=-4294967296*2,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
S B=1E30,T="" I B S T="T"
E  S T="F"
I 'B S T=T_" nT"
E  S T=T_" nF"
W T," ",$T,!
K B I B W "T",!
K B I 'B W "T",!
S R=5,A=3000000000*7,B=3000000000*7 S R=A#B I 'R W "zero ",$ZB(R,1,7),!
S A=3000000000*7,B=-1000003 S R=A#B I R W R," ",$ZB(R,1,7),!
