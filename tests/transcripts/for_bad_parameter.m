;; A FOR whose parameter list does not compile raises the error of its bad
;; parameter before any round, whichever parameter is bad: the body never
;; runs (N stays 0) and the loop variable keeps its value, or stays
;; undefined.  A loop variable that does not compile raises its own error.
;; CASE runs a line twice, without and with a value in I, and shows the
;; error, N and I; a good line shows what its rounds did.
ZL
CASE(L) D ONE(L,0),ONE(L,1) Q
ONE(L,D) N E,$ET K I S:D I="kept" S N=0,E=0,$ET="D SHOW S $EC="""" Q" X L W:'E "ran: N=",N," I=",$G(I,"-"),! Q
SHOW S E=1 W $P($ZE,"*")," ",$P($ZE,":",4,5)," N=",N," I=",$G(I,"-"),! Q
LINE S N=0 F I=1,2:1:3,(4 S N=N+1
 Q

D CASE("F I=1:1:3,7 S N=N+1")
D CASE("F I=:5 S N=N+1")
D CASE("F I=1:1,:5 S N=N+1 Q:N>3")
D CASE("F I=2+,1 S N=N+1")
D CASE("F I=1,2,3+ S N=N+1")
D CASE("F I=1,(2 S N=N+1")
D CASE("F I=1,""abc S N=N+1")
D CASE("F I=1:1:2,$FOO(1) S N=N+1")
D CASE("F I=?3U S N=N+1")
D CASE("F I=1:1:5,?3U S N=N+1")
D CASE("F I=1:1: S N=N+1")
D CASE("F I=1,2:1: S N=N+1")
D CASE("F I=1::5 S N=N+1")
D CASE("F I=1,1::5 S N=N+1")
D CASE("F I=1:1:5:2 S N=N+1")
D CASE("F I=1,1:1:5:2 S N=N+1")
D CASE("F I=,1 S N=N+1")
D CASE("F I=1,,2 S N=N+1")
D CASE("F I=1, S N=N+1")
D CASE("F I=1:1:3,4,5:1:6,""a""_ S N=N+1")
D CASE("F I(=1:1 S N=N+1")
D CASE("F I(""a=1,2 S N=N+1")
D CASE("F @=1:1:3 S N=N+1")
S I="kept",N=0 F I=1:1,:5 S N=N+1 Q:N>3
W N," ",I,!
K I S N=0 F I(1)=1,2,3+ S N=N+1
W N," ",$D(I),!
S V="I",I="kept",N=0 F @V=1:1:5,?3U S N=N+1
W N," ",I,!
S I="kept" D LINE
W N," ",I,!
