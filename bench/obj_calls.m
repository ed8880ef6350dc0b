;; Automation calls per second: a method of the test class made in this
;; process (W.Add(1,2): the member looked up by name, two arguments
;; converted, the result converted back) and a property get
;; (obj_remote.m makes the same calls to another process).  Each form
;; runs in batches from a tick of $H until two seconds have passed.  Wall
;; time: the figures drop on a loaded machine.
;; volume: 4096
;; classes: inproc
ZL
OB ;object-call rates
RATE(C,S,N) N T,K,I S T=$H F  Q:$H'=T
 S T=$$SECS,K=0 F  X "F I=1:1:"_N_" "_C S K=K+1 Q:$$SECS-T'<S
 Q K*N/S
SECS() Q $P($H,",")*86400+$P($H,",",2)
RUN(S) N W,F,K S W=$CREATEOBJECT("ZvkTest.Widget")
 F K=1:1 S F=$P($T(FORMS),";",K+1) Q:F=""  W "bench: in-process ",F,?48,$J($$RATE(F,S,10000),10,0)," calls/s",!
 Q
FORMS ;S X=W.Add(1,2);S X=W.Value

ZS OB
D RUN^OB(2)
