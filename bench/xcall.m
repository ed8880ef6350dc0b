;; External calls per second: $&CALLENTRY of libc's abs (a trivial C
;; function found by name and called through the gate), FINDENTRY of the
;; same name, and $&LOADXCFILE (a ZVK function that does nothing: the
;; dispatcher's own cost).  Each form runs in batches of 10,000 calls from
;; a tick of $H until two seconds have passed.  Wall time: the figures
;; drop on a loaded machine.
;; volume: 4096
ZL
XB ;external-call rates
RATE(C,S) N T,K,I,L,P S L=$&LOADLIB("libc.so.6"),P=$C(0,0,0,5) S T=$H F  Q:$H'=T
 S T=$$SECS,K=0 F  X "F I=1:1:10000 "_C S K=K+1 Q:$$SECS-T'<S
 Q K*10000/S
SECS() Q $P($H,",")*86400+$P($H,",",2)
RUN(S) N F,K
 F K=1:1 S F=$P($T(FORMS),";",K+1) Q:F=""  W "bench: ",F,?40,$J($$RATE(F,S),10,0)," calls/s",!
 Q
FORMS ;S X=$&CALLENTRY(L,"abs",P);S X=$&FINDENTRY(L,"abs");S X=$&LOADXCFILE("")

ZS XB
D RUN^XB(2)
