;; Automation calls per second to an object of the test class's local
;; server, another process (see obj_calls.m for the forms and the method).
;; volume: 4096
;; classes: local
ZL
OB ;object-call rates
RATE(C,S,N) N T,K,I S T=$H F  Q:$H'=T
 S T=$$SECS,K=0 F  X "F I=1:1:"_N_" "_C S K=K+1 Q:$$SECS-T'<S
 Q K*N/S
SECS() Q $P($H,",")*86400+$P($H,",",2)
REMOTE(S) N W,F,K S W=$CREATEOBJECT("ZvkTest.Widget") I W.Where'="local" W "bench: no local server",! Q
 F K=1:1 S F=$P($T(FORMS),";",K+1) Q:F=""  W "bench: cross-process ",F,?48,$J($$RATE(F,S,500),10,0)," calls/s",!
 Q
FORMS ;S X=W.Add(1,2);S X=W.Value

ZS OB
D REMOTE^OB(2)
