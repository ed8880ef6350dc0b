; Record mode of the socket device: each record travels as a 2-byte
; big-endian length and its bytes, and a READ of a line takes one whole
; record, line ends and commas included.  A peer (another copy of this
; program) sends records, then a length whose record the connection's end
; cuts short: that READ ends with status -10 in $ZB and the error flag in
; $ZC; the next READ finds no more data.
S P=64000+($ZHOST(5,"true")#1500),Q=$C(39)
S C="O 56:("""":130) U 56 F I=1:1:40 W /SOCKET(""127.0.0.1"",P) Q:$D=0  H 1"
S C=C_"\nU 56 W ""first"" W ""sec,ond"" W $C(13,10)_""x"" W $J("""",300) U 56:(::128) W $C(0,10),""abc"" U 0 C 56 H\n"
S C="S P="_P_"\n"_C
S %=$ZHOST(0,"printf "_Q_C_Q_" | /proc/$PPID/exe +ZVKIXX >/dev/null 2>&1 &")
O 56:("":128) U 56 W /SOCKET("",P) S L=$KEY U 0 W "accepted ",$L(L)>0,!
U 56:(L:128) R A:10 S T(1)=$T R B:10 S T(2)=$T R C:10 S T(3)=$T R D:10 S T(4)=$T U 0
W T(1)," ",A,"|",T(2)," ",B,"|",T(3)," ",$L(C)," ",$A(C)," ",$A(C,2)," ",$E(C,3),"|",T(4)," ",$L(D),!
U 56:(L) R E:10 S T(5)=$T,Z(5)=$ZB,Z(6)=$ZC U 0 W "cut ",T(5)," ",E," ",Z(5)," ",Z(6),!
U 56:(L) R F:2 S T(6)=$T,Z(7)=$ZB U 0 W "after ",T(6)," ",$L(F)," ",Z(7),!
C 56 U 56
U 0 W $P($ZE,":",4,6),!
