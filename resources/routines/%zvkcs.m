%zvkcs	;client server: answers the client library's requests on a TCP port
	;
	; D START^%zvkcs() serves until STOP: one job, many clients at once,
	; which here means that all their connections stay open and are served
	; in turn, each request whole before the next.  Each client runs on a
	; set of local variables of its own ($&ZVK.LOCALSET), empty at its
	; login and freed when it logs out or its connection ends; the names
	; that begin with %zvkcs are the same in every set.
	; Each client is also an owner of locks of its own: the LOCKs and
	; ZALLOCATEs that its requests take, by the lock requests or by its own
	; code, are taken while its set is current, which makes them that
	; client's (see cmd_lock.cpp); they keep other clients' and other jobs'
	; from the same names, and go when it logs out or its connection ends.
	; The sets share the job's partition.  A request whose code overflows
	; it gets that error (<PGMOV>) as its reply, as does one that ends with
	; the partition still full, and one whose code traps the overflow
	; itself and leaves the server no room for its reply (see FAULT); the
	; client's variables cannot be kept without stopping the others, so
	; they are freed and its connection is closed after the reply.  The
	; other clients and the server go on.
	; A HALT in a client's code ends that client's session, not the
	; server: its levels end without their traps (see RUN), and the client
	; is dropped as at its logout (its variables and locks go, its
	; connection is closed, no reply).  A client's code may USE other
	; devices; the server makes the client's circuit current again for its
	; reply.  Code that closes the server's circuits (C 56 closes the
	; listening ones and every client's) makes the server's next use of
	; them fail: its error is told on the console, the clients whose
	; circuits are gone are dropped, and when a listening circuit is gone
	; the port is listened on anew (or, when it cannot be, the server
	; stops with its message).  See CIRCUITS.
	; D ADDUSER^%zvkcs(user,pass) and D DELUSER^%zvkcs(user) keep the
	; users in ^%zvkcs("user"): a slow salted hash of the password made by
	; the system's crypt (yescrypt, "$y$..."), never the password.
	; Settings, key HKEY_LOCAL_MACHINE\ClientServer (string values): Port
	; (default 1666), Listen (the local addresses the port listens on,
	; separated by commas; default 127.0.0.1, 0.0.0.0 for every address of
	; the machine), Allow (the peer addresses served, separated by commas;
	; default 127.0.0.1), RequestTimeout (seconds a request may
	; stay incomplete, default 10), Start (1: the console's logon starts
	; the server, see AUTO), Unicode (1: every login is told "/U", see
	; LOGIN5).  The server's own state is the local %zvkcs.
	;
	; An M error of a request is its reply, and the connection goes on.  Its
	; text names the client's code, never the server's: an error in the
	; client's Xecute, or in the server's work for a local, global or lock
	; request, at *XECUTE* (as a line typed in direct mode would), one of
	; the call itself (a label or routine that is missing, say) at the
	; entry reference the client named (see PLACE).
	;
	; Wire format: a field is a 4-byte big-endian length and its bytes; a
	; request is a code field, a count field and that many fields; a reply
	; a one-byte type field, a count field and the fields.  The requests
	; are read and split by $&ZVK.CSNEXT and $&ZVK.CSREAD
	; (automation/pkg_zvk_csread.cpp, cs_request.cpp), which also bound
	; what one request may hold and build, and serve the plain global and
	; local requests of a client that is logged in themselves, with the
	; replies this routine would give; the rest, and every error of those,
	; come here.  The wait's reader runs an Xecute of a client that is
	; logged in by RUN, as XEC does, and answers it itself (XE gives an
	; error's reply); the reader alone, called from PARSE, leaves it to XEC.
	Q
START(%zvkcsP,%zvkcsT)	;serve on port %zvkcsP (default: the setting) until STOP or Ctrl-C
	N %zvkcs
	S %zvkcs("port")=$G(%zvkcsP),%zvkcs("trunc")=$G(%zvkcsT)
	D SERVE
	Q
STOP	;ask the running server to stop: it ends within a second
	S ^%zvkcs("stop")=1
	Q
AUTO	;at start-up: serve when the setting Start is 1
	I $$SET("Start","0")=1 D START()
	Q
ADDUSER(U,P)	;add user U with password P, or give U a new password
	N H
	I $G(U)=""!($L($G(U))>64) W "a user name of 1 to 64 characters is needed",! Q
	S H=$$HASH($G(P)) I H="" W "no hash can be made of that password",! Q
	S ^%zvkcs("user",U)=H
	Q
DELUSER(U)	;remove user U
	K:$G(U)'="" ^%zvkcs("user",U)
	Q
HASH(P)	;the stored form of password P: a slow salted hash ("$y$..."), "" when none can be made
	Q $&ZVK.PWHASH(P)
CHECK(U,P)	;1 when user U has password P; a missing user costs the same work
	; A user kept in the older form, a salt and the SHA-256 digest of salt
	; and password ("salt^digest"), is let in once and kept in the slow
	; form from that login on.
	N R
	S R=$S(U="":"",1:$G(^%zvkcs("user",U)))
	I $E(R,1,3)="$y$" Q $&ZVK.PWCHECK(P,R)
	I R'?16AN1"^"64AN S R=$$HASH(P) Q 0
	I $&ZVK.SHA256($P(R,"^")_P)'=$P(R,"^",2) S R=$$HASH(P) Q 0
	S R=$$HASH(P) S:R'="" ^%zvkcs("user",U)=R
	Q 1
SET(N,D)	;the setting N of the server, else D
	N V
	S V=$&ZVK.ReadRegEntry("ClientServer",N,"",-2147483646)
	Q $S(V="":D,1:V)
	;
	; ---- the serving loop ----
SERVE	;
	; The frames below a client's code NEW only names that begin with
	; %zvkcs: the client's set holds nothing of the server's but those.
	S %zvkcs("port")=$S(+%zvkcs("port")>0:+%zvkcs("port"),1:+$$SET("Port",1666))
	S %zvkcs("allow")=","_$TR($$SET("Allow","127.0.0.1")," ")_","
	S %zvkcs("trunc")=$S(+%zvkcs("trunc")>0:+%zvkcs("trunc"),1:+$$SET("RequestTimeout",10))
	S %zvkcs("stop")=0,%zvkcs("cur")="",%zvkcs("t")="",%zvkcs("w")="",%zvkcs("ph")="",%zvkcs("rd")=0
	I $D(^%zvkcs("stop")) K ^%zvkcs("stop")
	S %zvkcs("listen")=$TR($$SET("Listen","127.0.0.1")," ")
	D LISTEN(%zvkcs("listen"))
	I '$D(%zvkcs("l")) W "client server: port ",%zvkcs("port")," cannot be used",! Q
	F  D ROUND Q:%zvkcs("stop")
	F  S %zvkcs("cur")=$O(%zvkcs("c","")) Q:%zvkcs("cur")=""  D DROP(%zvkcs("cur"))
	S %zvkcs("cur")="" F  S %zvkcs("cur")=$O(%zvkcs("l",%zvkcs("cur"))) Q:%zvkcs("cur")=""  C 56:(%zvkcs("cur"))
	U 0
	I $D(^%zvkcs("stop")) K ^%zvkcs("stop")
	W "client server stopped",!
	Q
LISTEN(A)	;a listening circuit for each of the local addresses A (separated by commas)
	; %zvkcs("l",circuit) is the address it listens on; an address that
	; cannot be used is told on the console and passed over.
	N I,L,N,E
	S N=""
	F I=1:1:$L(A,",") S L=$P(A,",",I) I L'="" D
	. O 56 U 56 S %zvkcs("new")=$KEY
	. U 56:(%zvkcs("new")) W /SOCKET("",%zvkcs("port"),L) S E=$D U 0
	. I E W "client server: port ",%zvkcs("port")," at ",L," cannot be used",! C 56:(%zvkcs("new")) U 0 Q
	. S %zvkcs("l",%zvkcs("new"))=L,N=N_$S(N="":"",1:", ")_L,%zvkcs("w")=""
	W:N'="" "client server listening on port ",%zvkcs("port")," at ",N,!
	Q
ROUND	;serve the circuits as they come; look after the time-outs and STOP
	; A round goes on while the clock stays in the second the time-outs
	; were last looked at (%zvkcs("t")), and ends at a wait that finds
	; nothing (every half second when no client sends), at a new
	; connection and at an error of the server's (see FAULT).
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  D FAULT^%zvkcs S $EC="""""
	F  D WAIT Q:%zvkcs("cur")=""  D:%zvkcs("rd") SERVEALL
	S %zvkcs("cur")=""
	D TIMES
	I $D(^%zvkcs("stop")) S %zvkcs("stop")=1
	Q
WAIT	;the next circuit with something to do: a connection is taken, or a client's input read ("cur" that client)
	; $&ZVK.CSNEXT waits, takes what clients send, notes the second in
	; their "seen", and serves their plain requests itself and their
	; Xecutes through RUN (see pkg_zvk_csread.cpp); it answers "" when the second has moved on or
	; nothing came, a listening circuit that has a connection to take, or
	; a client and what its reader found (as PARSE tells).
	N G
	S %zvkcs("cur")="" I %zvkcs("w")="" D WLIST
	S G=$&ZVK.CSNEXT(%zvkcs("w","l"),%zvkcs("w","c"),500,%zvkcs("t")) Q:G=""
	I $D(%zvkcs("l",G)) D ACCEPT(G) Q
	S %zvkcs("cur")=$P(G," "),%zvkcs("ph")="",G=$P(G," ",2)
	I G="X" S %zvkcs("rd")=3,%zvkcs("c",%zvkcs("cur"),"since")="" Q
	D PARSE(%zvkcs("cur"),0,G)
	Q
WLIST	;the circuits a wait looks at, listening ones and clients: made again when one comes or goes
	N C,R
	S R="",C="" F  S C=$O(%zvkcs("l",C)) Q:C=""  S R=R_","_C
	S %zvkcs("w","l")=$E(R,2,$L(R))
	S R="",C="" F  S C=$O(%zvkcs("c",C)) Q:C=""  S R=R_","_C
	S %zvkcs("w","c")=$E(R,2,$L(R)),%zvkcs("w")=1
	Q
SERVEALL	;serve client "cur"'s requests that are read, one after another
	; The reader tells whether bytes of the client's wait after the request
	; (%zvkcs("rd") 2 or 4): only then is it asked to read on.
	F  S %zvkcs("more")=%zvkcs("rd")#2=0 D ONE Q:'%zvkcs("more")  Q:'$D(%zvkcs("c",%zvkcs("cur")))  D PARSE(%zvkcs("cur")) Q:'%zvkcs("rd")
	Q
ONE	;one request of client "cur", on the client's own naked indicator
	; The server's own global references (the users at a login, the stop
	; flag) never become the client's: after its login the client begins
	; with none.  %zvkcsI: whether it was logged in before this request.
	N %zvkcsI
	S %zvkcsI=%zvkcs("c",%zvkcs("cur"),"in"),%zvkcs("z")=$&ZVK.CSNAKED(%zvkcs("cur"),1)
	D SERVEONE
	I $D(%zvkcs("c",%zvkcs("cur"))) S %zvkcs("z")=$&ZVK.CSNAKED(%zvkcs("cur"),$S(%zvkcsI:0,1:2))
	Q
FAULT	;an error of the server itself: answer the client it was serving, then drop it
	; The usual cause is a partition left full by the client's code (code
	; that trapped the overflow and went on, or a trap of its own that used
	; up the reserve), so the client's variables go first and the answer
	; has room.  The answer is the error reply the client library reads:
	; after the end marker when an Xecute's output had begun, none when the
	; reply itself had begun (the connection's end tells the client then).
	; A client's code may have closed circuits of the server's (C 56):
	; CIRCUITS looks, before anything here uses the client's circuit.
	N C,E
	S C=$G(%zvkcs("cur")),E=$ZE
	I C'="",$D(%zvkcs("c",C)) S %zvkcs("z")=$&ZVK.LOCALFREE(C)
	U 0 W "client server: ",E,!
	D CIRCUITS
	I C=""!'$D(%zvkcs("c",C)) U 0 Q
	; A reply the client did not take within the device's send time-out
	; (<DSCON>): its connection is cut already, so it is dropped unanswered.
	I $P(E,":",4,5)="6:12" D DROP(C) U 0 Q
	S E="<"_$P($P(E,"<",2),">")_">%zvkcs:::"_$P(E,":",4)_":"_$P(E,":",5)_":"
	I %zvkcs("c",C,"in"),%zvkcs("ph")="x" U 56:(C::64) W "<XEND>" U 0 S %zvkcs("ph")=""
	I %zvkcs("c",C,"in"),%zvkcs("ph")="" D REPLY(C,"E",1,E)
	D DROP(C)
	U 0
	Q
ACCEPT(L)	;take a connection that came to listening circuit L
	N C
	U 56:(L) W /SOCKET("",%zvkcs("port")) S C=$KEY I $D U 0 Q
	D TAKE(C)
	Q
TAKE(C)	;a new connection C: one from an address not allowed is closed at once
	N P
	U 56:(C) S P=$P($KEY,",") U 0
	I %zvkcs("allow")'[(","_P_",") C 56:(C) U 0 Q
	D ADD(C)
	Q
ADD(C)	;a new client: not logged in, waiting for its first request
	K %zvkcs("c",C)
	; a set left by an earlier client of the same circuit number goes
	S %zvkcs("z")=$&ZVK.LOCALFREE(C)
	S %zvkcs("c",C)="",%zvkcs("c",C,"in")=0,%zvkcs("c",C,"idle")=0,%zvkcs("w")=""
	S %zvkcs("c",C,"seen")=$$NOW,%zvkcs("c",C,"since")=$$NOW
	S %zvkcs("z")=$&ZVK.CSFREE(C)
	U 56:(C:1:226) U 0
	Q
DROP(C)	;close client C and free its locks and its local variables
	D UNLOCK(C)
	K %zvkcs("c",C) S %zvkcs("w")=""
	; the set of the client being served goes when SERVEONE ends
	S %zvkcs("z")=$&ZVK.LOCALFREE(C),%zvkcs("z")=$&ZVK.CSFREE(C)
	C 56:(C) U 0
	Q
UNLOCK(C)	;give up every lock of client C: what its set takes and gives up is C's
	; (A set freed already is made again, empty, until DROP frees it.)
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  S $EC="""""
	S %zvkcs("z")=$&ZVK.LOCALSET(C)
	L  ZD
	Q
NOW()	;seconds
	N H S H=$H
	Q H*86400+$P(H,",",2)
TIMES	;requests left incomplete too long, and clients idle too long
	; Times are whole seconds and what a round sets is the round's second,
	; so after one look in a second another finds nothing new.
	N C,T
	S T=$$NOW I T=$G(%zvkcs("t")) Q
	S %zvkcs("t")=T,C=""
	D CIRCUITS
	F  S C=$O(%zvkcs("c",C)) Q:C=""  D
	. I %zvkcs("c",C,"since")'="",T-%zvkcs("c",C,"since")>%zvkcs("trunc") D FAIL(C,"DSCON",1) Q
	. I %zvkcs("c",C,"idle"),T-%zvkcs("c",C,"seen")'<%zvkcs("c",C,"idle") D DROP(C)
	Q
CIRCUITS	;circuits of the server's that a client's code closed (C 56 closes them all): told on the console
	; A client whose circuit is gone is dropped (its variables and locks
	; go); when a listening circuit is gone, the port is listened on anew.
	; Looked at once a second (TIMES) and at each error of the server's
	; (FAULT), which is where closed circuits make themselves felt.
	N C,G,L
	S (G,L)="",C="" F  S C=$O(%zvkcs("c",C)) Q:C=""  I '$$OPEN(C) D DROP(C) S G=1
	S C="" F  S C=$O(%zvkcs("l",C)) Q:C=""  I '$$OPEN(C) S (G,L)=1
	U 0 Q:G=""
	W "client server: a client's code closed connections of the server",!
	Q:L=""
	S C="" F  S C=$O(%zvkcs("l",C)) Q:C=""  C 56:(C)
	K %zvkcs("l") S %zvkcs("w")=""
	D LISTEN(%zvkcs("listen"))
	I '$D(%zvkcs("l")) W "client server: port ",%zvkcs("port")," cannot be used",! S %zvkcs("stop")=1
	U 0
	Q
OPEN(C)	;1 when circuit C of the TCP device is open
	N $ES,$ET
	S $ET="Q:$ES&$Q 0  Q:$ES  S $EC="""" Q 0"
	U 56:(C) U 0
	Q 1
PARSE(C,T,S)	;client C's reader takes the bytes that came (T 1) or reads on in those it keeps; S what it found, when it has read
	; A whole request is left in %zvkcs("c",C,"r") and "cnt" (see
	; pkg_zvk_csread.cpp) for the round to serve before it reads on
	; (%zvkcs("rd") 1, or 2 when bytes of the client's wait after it, else
	; 0); an Xecute of a client that is logged in is left as its code in
	; %zvkcs("x") alone (%zvkcs("rd") 3, or 4 when bytes wait); one
	; that cannot be read in step ends the connection, as does the
	; client's going.  A request begun and not finished is timed from its
	; first bytes.
	S:'$D(S) S=$&ZVK.CSREAD(C,+$G(T),%zvkcs("c",C,"in"))
	S %zvkcs("rd")=0
	I S="C" D DROP(C) Q
	I S'="",S?1U,"RNXY"[S S %zvkcs("rd")=$F("RNXY",S)-1,%zvkcs("c",C,"since")="" Q
	I S="" S %zvkcs("c",C,"since")="" Q
	I S="P" S:%zvkcs("c",C,"since")="" %zvkcs("c",C,"since")=$$NOW Q
	D FAIL(C,S,1)
	Q
F(X)	;X as a field
	N L S L=$L(X)
	Q $C(L\16777216#256,L\65536#256,L\256#256,L#256)_X
	;
	; ---- replies ----
FAIL(C,N,Q)	;answer client C with error N; Q: the request cannot be followed, close
	N T
	S T=$P($P("^SYNTX:1:1^MXSTR:5:0^DSCON:6:12^","^"_N_":",2),"^")
	S T="<"_N_">"_$S(T="":"",1:"%zvkcs:::"_$P(T,":")_":"_$P(T,":",2)_":")
	D REPLY(C,"E",1,T)
	I Q,$D(%zvkcs("c",C)) D DROP(C)
	Q
REPLY(C,T,N,A,B,D)	;a reply of type T and count N, its first fields A, B, D
	I '$D(%zvkcs("c",C)) Q
	S %zvkcs("ph")="r"
	I '$D(A) S %zvkcs("z")=$&ZVK.CSREPLY(C,2,T,N) Q
	I '$D(B) S %zvkcs("z")=$&ZVK.CSREPLY(C,3,T,N,A) Q
	I '$D(D) S %zvkcs("z")=$&ZVK.CSREPLY(C,4,T,N,A,B) Q
	S %zvkcs("z")=$&ZVK.CSREPLY(C,5,T,N,A,B,D)
	Q
	;
	; ---- serving a request ----
SERVEONE	;serve the current client's request on the client's own local variables
	; %zvkcsF: the request filled the partition (see FULL).  What of the
	; reply went out is kept in %zvkcs("ph") for FAULT: "x" an Xecute's output
	; before its end marker, "r" the reply.
	; The global requests run no code of the client's and touch no local
	; variable of its set nor a lock: they are served before the set is
	; made current.
	N %zvkcsF,%zvkcsK
	S %zvkcs("ph")=""
	I %zvkcs("rd")>2 S %zvkcs("k")="X",%zvkcs("z")=$&ZVK.LOCALSET(%zvkcs("cur")) D XEC I $G(%zvkcsF),$D(%zvkcs("c",%zvkcs("cur"))) D DROP(%zvkcs("cur")) Q
	I %zvkcs("rd")>2 S %zvkcs("ph")="" Q
	S (%zvkcsK,%zvkcs("k"))=%zvkcs("c",%zvkcs("cur"),"r")
	I %zvkcsK?1.2N,"^3^4^5^6^7^12^17^"[("^"_%zvkcsK_"^"),%zvkcs("c",%zvkcs("cur"),"in"),%zvkcs("c",%zvkcs("cur"),"cnt")=$S(%zvkcsK=3:2,1:1) D GLOBAL(%zvkcs("cur"),%zvkcsK) K:$D(%zvkcs("c",%zvkcs("cur"))) %zvkcs("c",%zvkcs("cur"),"r") S %zvkcs("ph")="" Q
	; The set stays current until this level ends, however it ends.
	S %zvkcs("z")=$&ZVK.LOCALSET(%zvkcs("cur"))
	D SERVE1
	I $G(%zvkcsF),$D(%zvkcs("c",%zvkcs("cur"))) D DROP(%zvkcs("cur")) Q
	K:$D(%zvkcs("c",%zvkcs("cur"))) %zvkcs("c",%zvkcs("cur"),"r")
	S %zvkcs("ph")=""
	Q
SERVE1	;
	I '%zvkcs("c",%zvkcs("cur"),"in") D LOGIN(%zvkcs("cur")) Q
	I %zvkcs("k")="X" D XEC Q
	I %zvkcs("k")="D"!(%zvkcs("k")="DD")!(%zvkcs("k")="DE") D CALL Q
	I %zvkcs("k")=1!(%zvkcs("k")=2)!(%zvkcs("k")=8),%zvkcs("c",%zvkcs("cur"),"cnt")=$S(%zvkcs("k")=1:2,1:1) D LOCAL Q
	D REQ(%zvkcs("cur"))
	Q
REQ(C)	;the requests that run no code of the client's
	N K,X
	S K=%zvkcs("c",C,"r")
	I K="Q" D DROP(C) Q
	I K="K" Q
	S X=$S(K="":"",1:$P($P("^3:2^4:1^5:1^6:1^17:1^7:1^12:1^9:2^10:2^11:2^13:0^14:1^15:1^","^"_K_":",2),"^"))
	I X="" D FAIL(C,"SYNTX",0) Q
	I X'=%zvkcs("c",C,"cnt") D FAIL(C,"SYNTX",0) Q
	I K>8,K<16,K'=12 D LOCK(C,K) Q
	D GLOBAL(C,K)
	Q
LOGIN(C)	;the login request: check the user and answer the challenge
	N F,R,V
	S R=$NA(%zvkcs("c",C,"r"))
	I @R'="L"!(%zvkcs("c",C,"cnt")'=10) D FAIL(C,"PASSWD",1) Q
	S V=@R@(10) I V'?1.5N D FAIL(C,"PASSWD",1) Q
	S V=V*31547+17203#58481
	S F=$$CHECK(@R@(5),@R@(6))
	I 'F D REPLY(C,"V",5,V,1,"<PASSWD>") D:$D(%zvkcs("c",C)) LOGIN5(C) D:$D(%zvkcs("c",C)) DROP(C) Q
	S %zvkcs("c",C,"in")=1,%zvkcs("c",C,"user")=@R@(5)
	S %zvkcs("c",C,"idle")=$S(@R@(9)?1.5N:+@R@(9),1:0)
	D REPLY(C,"V",5,V,0,"") D LOGIN5(C)
	Q
LOGIN5(C)	;the last two fields of the login reply: version and no redirection
	; "/U" confirms a Unicode client (its version ends in "/U"), or asks
	; every client to use the Unicode library when the setting says so
	; (read at each login).  Texts are the same bytes either way: that
	; library converts them.
	N U
	S U=$G(%zvkcs("c",C,"r",2)),U=$S($E(U,$L(U)-1,$L(U))="/U":1,1:+$$SET("Unicode",0))
	S %zvkcs("z")=$&ZVK.CSREPLY(C,2,"4.4.1 zvk"_$S(U:"/U",1:""),0)
	Q
	;
	; ---- running the client's code ----
	; XEC, CALL and LOCAL and the frames they call NEW only names that
	; begin with %zvkcs, and hide the server's state (N %zvkcs) before the
	; client's code runs; an error there ends at their trap.
XEC	;Xecute: the output, "<XEND>", then 'O' or 'E'
	; The reader leaves an Xecute of two fields as its code in %zvkcs("x")
	; (%zvkcs("rd") 3 or 4).
	N %zvkcsE
	I %zvkcs("rd")<3,%zvkcs("c",%zvkcs("cur"),"cnt")'=2 D FAIL(%zvkcs("cur"),"SYNTX",0) Q
	S:%zvkcs("rd")<3 %zvkcs("x")=%zvkcs("c",%zvkcs("cur"),"r",1)
	S %zvkcsE="",%zvkcs("ph")="x"
	U 56:(%zvkcs("cur"):65)
	I $&ZVK.CSRUN(%zvkcs("x"))="H" D DROP(%zvkcs("cur")) Q
	U 56:(%zvkcs("cur")::64)
	W "<XEND>" S %zvkcs("ph")="r"
	; The reply 'O' and its count 0 go out behind the end marker in one send.
	I $G(%zvkcsE)="" W $C(0,0,0,1),"O",$C(0,0,0,1),"0",# U 0 Q
	S %zvkcs("z")=$&ZVK.CSREPLY(%zvkcs("cur"),3,"E",1,$$PLACE(%zvkcsE,"*XECUTE*")) U 0
	Q
XE(C,E,F)	;the error E of client C's Xecute run by the wait's $&ZVK.CSNEXT, as XEC answers it: "-" or "F" (drop the client after the reply), then E as the client's
	; The reader runs the code by RUN, with what XEC makes current around
	; it, and sends the end marker and the reply itself
	; (pkg_zvk_csread.cpp).  F: RUN's %zvkcsF.
	Q $S(F&$D(%zvkcs("c",C)):"F",1:"-")_$$PLACE(E,"*XECUTE*")
	; RUN is called by $&ZVK.CSRUN and the wait's Xecute (run_client in
	; pkg_zvk_csread.cpp), never by a DO: a HALT in the client's code ends
	; the levels down to that call and comes back to it, without a trap,
	; and the client's session ends (DROP) while the server goes on.  That
	; call empties $ZE before the code, and after code that ended without
	; an error calls FULL when $ZE tells of an overflow (code that trapped
	; it itself ends as code that did not) or the partition is full ($S 0).
	; (The callers give the client its own place in the texts: PLACE.)
	; The call leaves a text that is already %zvkcsX as it is, so that the
	; XECUTE runs the code it compiled from that text before.
RUN	;the client's code, the text in %zvkcsX; an error leaves its text in %zvkcsE
	N $ES,$ET,%zvkcs
	S $ET="Q:$ES&$Q """"  Q:$ES  D:$P($ZE,"":"",4,5)=""6:1"" FULL^%zvkcs S %zvkcsE=$ZE,$EC="""""
	X %zvkcsX
	Q
FULL	;the client's code left the partition full: its variables go, then its connection
	; RUN's trap calls this for a full partition (class 6, code 1) before
	; it does anything else, so that the trap and the reply have room.
	; The error is the overflow (the trap puts $ZE in its place).
	K  S %zvkcsF=1,%zvkcsE="<PGMOV>RUN^%zvkcs:::6:1:"
	Q
CALL	;a call: 'R' with the result and the by-reference values, or 'E'
	N %zvkcsA,%zvkcsE,%zvkcsR
	S %zvkcsA=$$CALLTEXT(%zvkcs("cur"))
	I %zvkcsA="" D FAIL(%zvkcs("cur"),"SYNTX",0) Q
	I $P(%zvkcsA," ")'="" N @$P(%zvkcsA," ")
	D ARGS(%zvkcs("cur"))
	S %zvkcsE="",%zvkcsR="",%zvkcs("x")=$P(%zvkcsA," ",2,9)
	U 0 I $&ZVK.CSRUN(%zvkcs("x"))="H" D DROP(%zvkcs("cur")) Q
	S %zvkcsE=$G(%zvkcsE),%zvkcsR=$G(%zvkcsR)
	; A label that quits without a value, called as a function for "D":
	; its work is done, its result is empty.
	I %zvkcs("k")="D",$E(%zvkcsE,1,7)="<DPARM>",$P(%zvkcsE,":",4,5)="4:20" S %zvkcsE=""
	I %zvkcsE'="" D REPLY(%zvkcs("cur"),"E",1,$$PLACE(%zvkcsE,%zvkcs("c",%zvkcs("cur"),"r","rtn"))) Q
	D BACK(%zvkcs("cur"),%zvkcsR)
	Q
PLACE(E,P)	;error text E as the client's: a place in this routine becomes P
	; The place is what lies between the error's name and the first colon:
	; the line of RUN that executed the client's code, or of the server's
	; own work for a request.  Places in the client's routines stay.
	N L
	S L=$P($P(E,":"),">",2,9)
	I L'="%zvkcs",$P(L,"^",2)'="%zvkcs" Q E
	Q $P(E,">")_">"_P_$E(E,$L($P(E,":"))+1,$L(E))
CALLTEXT(C)	;"names code": the argument variables to NEW and the call, or ""
	N A,J,N,R,T,V
	S R=%zvkcs("c",C,"r","rtn"),N=(%zvkcs("c",C,"cnt")-1)/2
	I $L(R)>64!(N>250) Q ""
	I R'?.1(1"%".AN,1A.AN).1(1"+"1.N)1"^"1(1"%".AN,1A.AN) Q ""
	S (A,V)=""
	F J=1:1:N S T=%zvkcs("c",C,"r","a",J,"t"),A=A_$S(J>1:",",1:"")_$S("^1^4^5^8^9^"[("^"_T_"^"):".",1:"")_"%zA"_J,V=V_$S(J>1:",",1:"")_"%zA"_J
	I %zvkcs("c",C,"r")="DD" Q V_" D "_R_$S(N:"("_A_")",1:"")
	Q V_" S %zvkcsR=$$"_R_"("_A_")"
ARGS(C)	;the argument variables from the request
	; An array's top holds its dimension string (the dimension count, then
	; each element count, joined by "~"); its elements lie under their
	; indices from 0.  A sparse array's subscript texts are checked to hold
	; only quoted texts and numbers before they are used.
	N E,I,J,K,M,R,X
	F J=1:1 Q:'$D(%zvkcs("c",C,"r","a",J))  D
	. S R=$NA(%zvkcs("c",C,"r","a",J)),X="%zA"_J
	. I "^4^5^"[("^"_@R@("t")_"^") D  Q
	. . S E=@R@("n") F I=1:1:@R@("n") S E=E_"~"_@R@("d",I)
	. . S @X=E,M="" F  S M=$O(@R@("e",M)) Q:M=""  S @$$ELEM(X,R,M)=@R@("e",M)
	. I "^8^9^"[("^"_@R@("t")_"^") D  Q
	. . S:$D(@R@("top")) @X=@R@("top")
	. . F K=1:1:$G(@R@("s")) S E=@R@("s",K,"a"),I=1 I $$ITEMS(E_")",.I,")")'="",I=($L(E)+2) S @(X_"("_E_")")=@R@("s",K,"b")
	. S @X=$G(@R@("v"))
	Q
ELEM(X,R,M)	;the node of array X that holds element M (the first index varies fastest)
	N D,I,S
	S S="" F I=1:1:@R@("n") S D=@R@("d",I),S=S_$S(I>1:",",1:"")_(M#D),M=M\D
	Q X_"("_S_")"
BACK(C,V)	;the reply of a call: the result V, then each by-reference argument
	N I,J,K,M,N,R,S,T,X
	S N=0 F J=1:1 Q:'$D(%zvkcs("c",C,"r","a",J))  S:"^1^5^9^"[("^"_%zvkcs("c",C,"r","a",J,"t")_"^") N=N+1
	S X=$$F("R")_$$F(N+1)_$$F(V),%zvkcs("ph")="r"
	U 56:(C) W X
	F J=1:1 Q:'$D(%zvkcs("c",C,"r","a",J))  S T=%zvkcs("c",C,"r","a",J,"t"),X="%zA"_J,R=$NA(%zvkcs("c",C,"r","a",J)) D
	. I T=1 W $$F($G(@X)) Q
	. I T=5 S K=1 F I=1:1:@R@("n") S K=K*@R@("d",I)
	. I T=5 F M=0:1:K-1 W $$F($G(@$$ELEM(X,R,M)))
	. Q:T'=9
	. ; a sparse array: the top value (or none), then each node below it
	. N A,L,P,Q
	. I $D(@X)#2 W $$F(@X)
	. E  W $C(255,255,255,255)
	. S S=X,L="" F  S S=$Q(@S) Q:S=""  D
	. . S A="" F P=1:1:$QL(S) S Q=$QS(S,P),A=A_$S(P>1:",",1:"")_$S(Q?.1"-"1.9N&(Q=+Q):Q,1:""""_$$DQ(Q)_"""")
	. . F P=0:1:$S($L(A)<$L(L):$L(A),1:$L(L)) Q:P=$L(A)  Q:$E(A,P+1)'=$E(L,P+1)
	. . S:P>65535 P=65535
	. . W $E($$F($E(A,P+1,$L(A))),1,4),$C(P\256,P#256),$E(A,P+1,$L(A)),$$F(@S) S L=A
	. W $C(0,0,0,0,0,0)
	W # U 0
	Q
DQ(X)	;X with each double quote doubled
	N I,Y
	S Y="" F I=1:1:$L(X,"""") S Y=Y_$S(I>1:"""""",1:"")_$P(X,"""",I)
	Q Y
LOCAL	;the local variable requests: 1 set, 2 get, 8 kill
	N %zvkcsE,%zvkcsN,%zvkcsR,%zvkcsV
	S %zvkcsN=%zvkcs("c",%zvkcs("cur"),"r",1),%zvkcsV=$G(%zvkcs("c",%zvkcs("cur"),"r",2))
	I %zvkcsN'?1"%".AN&(%zvkcsN'?1A.AN)!($L(%zvkcsN)>31)!($E(%zvkcsN,1,6)="%zvkcs") D FAIL(%zvkcs("cur"),"SYNTX",0) Q
	S %zvkcsE="",%zvkcsR="",%zvkcs("x")=$S(%zvkcs("k")=1:"S @%zvkcsN=%zvkcsV",%zvkcs("k")=2:"S %zvkcsR=@%zvkcsN",1:"K @%zvkcsN")
	U 0 I $&ZVK.CSRUN(%zvkcs("x"))="H" D DROP(%zvkcs("cur")) Q
	I $G(%zvkcsE)'="" D REPLY(%zvkcs("cur"),"E",1,$$PLACE(%zvkcsE,"*XECUTE*")) Q
	I %zvkcs("k")=2 D REPLY(%zvkcs("cur"),"R",1,$G(%zvkcsR)) Q
	D REPLY(%zvkcs("cur"),"R",0)
	Q
	;
	; ---- globals and locks ----
GLOBAL(C,K)	;the global requests: 3 set, 4 get, 5 $DATA, 6 and 17 $ORDER, 7 kill, 12 $QUERY
	; The client is there, so the replies go out without REPLY.
	N G,%zvkcsE,%zvkcsR
	S G=$&ZVK.CSGREF(%zvkcs("c",C,"r",1)) I G="" D FAIL(C,"SYNTX",0) Q
	S %zvkcsE="",%zvkcsR=""
	D GOP(K,G,$G(%zvkcs("c",C,"r",2)))
	I %zvkcsE'="" S %zvkcsE=$$PLACE(%zvkcsE,"*XECUTE*"),%zvkcs("ph")="r",%zvkcs("z")=$&ZVK.CSREPLY(C,3,"E",1,%zvkcsE) Q
	S %zvkcs("ph")="r"
	I K=3!(K=7) S %zvkcs("z")=$&ZVK.CSREPLY(C,2,"R",0) Q
	S %zvkcs("z")=$&ZVK.CSREPLY(C,3,"R",1,%zvkcsR)
	Q
GOP(K,G,V)	;one global operation on reference G; an error leaves its text in %zvkcsE
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  S %zvkcsE=$ZE,$EC="""""
	I K=3 S @G=V Q
	I K=4 S %zvkcsR=@G Q
	I K=5 S %zvkcsR=$D(@G) Q
	I K=6 S %zvkcsR=$O(@G) Q
	I K=17 S %zvkcsR=$O(@G,-1) Q
	I K=7 K @G Q
	S %zvkcsR=$Q(@G)
	Q
LOCK(C,K)	;9, 10 and 11 lock (count 1 when locked, 0 when not); 13, 14 and 15 unlock
	; The client's set is current (SERVEONE): the names are taken and
	; given up for the client, as its own code's LOCKs are, and another
	; client's or job's names keep them from it.  A lock that only other
	; clients stand in the way of is refused at once, whatever the
	; time-out: they are not served while this request waits.
	N G,N,T,%zvkcsE,%zvkcsR
	S G=$S(K=13:"",1:%zvkcs("c",C,"r",1))
	I G'="" S G=$$GREF(G) I G="" D FAIL(C,"SYNTX",0) Q
	S %zvkcsE="",%zvkcsR=""
	I G'="" D LNAME(G) I %zvkcsE'="" D REPLY(C,"E",1,$$PLACE(%zvkcsE,"*XECUTE*")) Q
	S N=%zvkcsR
	I K>12 D LFREE(N) D REPLY(C,"R",0) Q
	S T=%zvkcs("c",C,"r",2),T=$S(T?1.5N:+T,1:0)
	D LTAKE(N,T)
	I %zvkcsE'="" D REPLY(C,"E",1,$$PLACE(%zvkcsE,"*XECUTE*")) Q
	D REPLY(C,"R",1,%zvkcsR)
	Q
LNAME(G)	;the canonical name of reference G in %zvkcsR
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  S %zvkcsE=$ZE,$EC="""""
	S %zvkcsR=$NA(@G)
	Q
LTAKE(N,T)	;an incremental lock of N within T seconds: %zvkcsR 1 or 0
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  S %zvkcsE=$ZE,$EC="""""
	L +@N:T S %zvkcsR=$T
	Q
LFREE(N)	;one count of the incremental lock of N given up, or with N "" every LOCK name
	N $ES,$ET
	S $ET="Q:$ES&$Q """"  Q:$ES  S $EC="""""
	I N="" L  Q
	L -@N
	Q
GREF(T)	;the global reference text T as M code, or "" when T is not one
	; [env]NAME(subscripts), or (subscript) for a naked reference; an
	; environment and subscripts are quoted texts or integers only.
	Q $&ZVK.CSGREF(T)
ITEMS(T,I,Z)	;quoted texts or integers separated by commas up to Z; I moves past Z
	N A,C,S
	S A=I,S=0
	F  S C=$E(T,I),I=I+1 Q:C=""  S S=$$ST(S,C,Z) Q:S<0  Q:S=9
	I S'=9 Q ""
	Q $E(T,A,I-2)
ST(S,C,Z)	;the item reader's next state after C: 0 item, 1 text, 2 quote in text, 3 integer, 4 sign, 9 end
	I S=0 Q $S(C="""":1,C?1N:3,C="-":4,1:-1)
	I S=1 Q $S(C="""":2,1:1)
	I S=2 Q $S(C="""":1,C=",":0,C=Z:9,1:-1)
	I S=4 Q $S(C?1N:3,1:-1)
	Q $S(C?1N:3,C=",":0,C=Z:9,1:-1)
