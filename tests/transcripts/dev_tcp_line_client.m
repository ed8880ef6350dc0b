; A client's lines on the socket device: what it writes stays in the
; circuit's buffer until a send, so a line written without flag 0x20
; reaches no server and no answer can come; once the client sets 0x20, its
; next WRITE ! sends the buffer.  A line READ returns the bytes as they
; came, carriage returns and line feeds included.  The client is a peer
; (another copy of this program) that waits for the server's "bye".
S P=61000+($ZHOST(5,"true")#1500),Q=$C(39)
S C="O 56:("""":1) U 56 F I=1:1:40 W /SOCKET(""127.0.0.1"",P) Q:$D=0  H 1"
S C=C_"\nU 56 W ""ping"",! H 3 U 56:(:32) W ""pong"",! R X:20 C 56 H\n"
S C="S P="_P_"\n"_C
S %=$ZHOST(0,"printf "_Q_C_Q_" | /proc/$PPID/exe +ZVKIXX >/dev/null 2>&1 &")
O 56:("":33) U 56 W /SOCKET("",P) S L=$KEY U 0 W "accepted ",$L(L)>0,!
U 56:(L) R A:1 S T(1)=$T R B:10 S T(2)=$T W "bye",! U 0 W T(1)," ",$L(A),"|",T(2)," ",$L(B)," ",$TR(B,$C(13,10),"^~"),!
C 56
