;; volume: 2048
;; A window made by a timer's callback while ESTART runs, with RESIZE,
;; MOVE, FOCUS and UNFOCUS callbacks given in the same SET: making it fires
;; none of them; it takes the activation as the loop waits again (its
;; FOCUS), and the loop runs on for more ticks without the others.  SETs
;; of its SIZE and POS from a later callback, or between ESTARTs, fire
;; none either: what M code changes raises no events of its own.  Only
;; then does an ETRIGGER of the same events run each callback once.
ZL
MWNEW ;callbacks
TICK S N=N+1 W "tick ",N,!
 I N=1 D MAKE
 I N=3 S ^$WINDOW("N","SIZE")="220,160" W "set SIZE ",^$WINDOW("N","SIZE"),!
 I N=4 S ^$WINDOW("N","POS")="40,30" W "set POS ",^$WINDOW("N","POS"),!
 I N=5 S ^$WINDOW("N","SIZE")="230,170",^$WINDOW("N","POS")="50,40" W "set both",!
 I N=7 ESTOP
 Q
MAKE S ^$WINDOW("N","EVENT","RESIZE")="D EV^MWNEW",^$WINDOW("N","EVENT","MOVE")="D EV^MWNEW",^$WINDOW("N","EVENT","FOCUS")="D EV^MWNEW",^$WINDOW("N","EVENT","UNFOCUS")="D EV^MWNEW",^$WINDOW("N","TITLE")="new",^$WINDOW("N","POS")="10,10",^$WINDOW("N","SIZE")="200,100"
 W "made N at ",^$WINDOW("N","POS")," size ",^$WINDOW("N","SIZE"),!
 Q
EV W "event ",^$EVENT("TYPE")," of ",^$EVENT("WINDOW"),!
 Q

ZS MWNEW
S ^$WINDOW("W","T","T1","EVENT","TIMER")="D TICK^MWNEW",^$WINDOW("W","T","T1","INTERVAL")=.5,N=0 ESTART  W "stopped after ",N,!
;; Between ESTARTs: nothing is queued for the next one.
S ^$WINDOW("N","SIZE")="300,200",^$WINDOW("N","POS")="60,50" K ^$WINDOW("W","T") ESTART 2 W "quiet",!
ETRIGGER ^$WINDOW("N","EVENT","RESIZE") ETRIGGER ^$WINDOW("N","EVENT","MOVE") ESTART 1 W "done",!
