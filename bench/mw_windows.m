;; The windows of M on the headless window layer: SETs per second of a
;; shown window's TITLE, POS and SIZE (each applied to its presentation
;; and its window when the SET ends), and events per second delivered to
;; their M callbacks (ETRIGGER queues a batch, ESTART runs them).  Each
;; runs in batches from a tick of $H until two seconds have passed.
;; volume: 4096
ZL
MWB ;window rates
SECS() Q $P($H,",")*86400+$P($H,",",2)
SETS(S) N T,K,I S T=$H F  Q:$H'=T
 S T=$$SECS,K=0 F  D SETB S K=K+1 Q:$$SECS-T'<S
 Q K*3000/S
SETB F I=1:1:1000 S ^$W("B","TITLE")="T"_I S ^$W("B","POS")=(I#200)_",40" S ^$W("B","SIZE")=(200+(I#50))_",100"
 Q
EVENTS(S) N T,K,I S ^$W("B","EVENT","CLICK")="S C=C+1",C=0,T=$H F  Q:$H'=T
 S T=$$SECS,K=0 F  D EVB S K=K+1 Q:$$SECS-T'<S
 Q C/S
EVB F I=1:1:1000 ETRIGGER ^$W("B","EVENT","CLICK")
 ESTART
 Q
RUN(S) N C
 W "bench: window attribute SETs",?48,$J($$SETS(S),10,0)," SETs/s",!
 W "bench: events to M callbacks",?48,$J($$EVENTS(S),10,0)," events/s",!
 Q

ZS MWB
D RUN^MWB(2)
