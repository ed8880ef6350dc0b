;; A GENERIC gadget's DRAW list of 10,000 commands (small lines, boxes,
;; ovals and colour changes scattered over it), filled from M one SET a command (each applied, so each
;; draws only its own command), then replayed: in full (the first command
;; changed, so the drawing is cleared and every command sent again), from
;; the middle (the 5,000th changed: the window's objects are cut there and
;; the second half sent again), and incrementally (the last one changed:
;; one command sent again); each change there is followed by ESTART 1, which
;; pumps the window's messages, as a change that cuts the drawing is
;; replayed when they are pumped.  Last, a second list of 4,000 filled from
;; its end (each command set before the ones already there: a cut each
;; time, all replayed at the one pump after the loop) and KILLed.  Runs on
;; the window layer of a display-free run.
;; volume: 4096
ZL
MWDRB ;draw list replay
SECS() Q $P($H,",")*86400+$P($H,",",2)
CMD(I) N X,Y S X=I*7#300,Y=I*13#200
 Q $S(I#4=0:"FCOLOR,"_(I*7#65536)_",0,0",I#4=1:"LINE,"_X_","_Y_","_(X+8)_","_(Y+5),I#4=2:"BOX,"_X_","_Y_","_(X+6)_","_(Y+6),1:"OVAL,"_X_","_Y_","_(X+9)_","_(Y+7))
FILL(N) N I F I=1:1:N S ^$W("B","G","D","DRAW",I)=$$CMD(I)
 Q
BACK(N) N I F I=N:-1:1 S ^$W("B","G","E","DRAW",I)=$$CMD(I)
 Q
AGAIN(K,R) N I F I=1:1:R S ^$W("B","G","D","DRAW",K)=$S(I#2:"LINE,0,0,5,5",1:"LINE,0,0,6,6") ESTART 1
 Q
TIME(W,K,R) N T S T=$$SECS D AGAIN(K,R) W "bench: ",W,?60,$J($$SECS-T,4)," s",! Q
RUN S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="400,300"
 S ^$W("B","G","D","TYPE")="GENERIC",^$W("B","G","D","POS")="10,10",^$W("B","G","D","SIZE")="320,220"
 N T S T=$$SECS D FILL(10000) ESTART 1 W "bench: fill a DRAW list with 10,000 commands",?60,$J($$SECS-T,4)," s",!
 D TIME("replay all 10,000 commands, 20 times",1,20)
 D TIME("replay the last 5,000 commands, 40 times",5000,40)
 D TIME("replay the last command, 2,000 times",10000,2000)
 S ^$W("B","G","E","TYPE")="GENERIC",^$W("B","G","E","POS")="10,10",^$W("B","G","E","SIZE")="320,220"
 S T=$$SECS D BACK(4000) ESTART 1 W "bench: fill a DRAW list of 4,000 from its end",?60,$J($$SECS-T,4)," s",!
 S T=$$SECS K ^$W("B","G","E","DRAW") ESTART 1 W "bench: KILL it",?60,$J($$SECS-T,4)," s",!
 K ^$W("B") Q

ZS MWDRB
D RUN^MWDRB
