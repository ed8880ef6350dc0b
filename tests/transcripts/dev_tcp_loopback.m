S P=62500+($ZHOST(5,"true")#1500),Q=$C(39)
S C="O 56:("""":160) U 56 F I=1:1:40 W /SOCKET(""127.0.0.1"",P) Q:$D=0  H 1"
S C=C_"\nU 56 W ""hello from the peer"",! R X:10 W ""echo:""_X,! U 0 C 56 H\n"
S C="S P="_P_"\n"_C
S %=$ZHOST(0,"printf "_Q_C_Q_" | /proc/$PPID/exe +ZVKIXX >/dev/null 2>&1 &")
O 56:("":160) U 56 W /SOCKET("",P) S L=$KEY,T=$D U 0 W "accepted ",T," ",$L(L)>0,!
U 56:(L:160) R A:10 S T=$T W "second line",! R B:10 S T(2)=$T U 0 W T," ",A,!,T(2)," ",B,!
U 56:(L) R E:10 S T(3)=$T,Z=$ZB U 0 W "end ",T(3)," ",$L(E)," ",Z,!
C 56:(L) U 56 S K=$KEY U 0 W K=L,!
C 56 U 56
W $P($ZE,":",4,6),!
