;; A radio button set (RADIO) filled from M one SET a command (each
;; applied to the set when the SET ends, its buttons laid out at the next
;; pump, which a HANG 0 runs) with 20,000 choices, then emptied by one
;; KILL: twice; then the same with half as many choices (the fill grows
;; with the count, not its square).  Runs on the window layer of a
;; display-free run.
;; volume: 4096
ZL
MWRBB ;radio set fill
SECS() Q $P($H,",")*86400+$P($H,",",2)
FILL(N) N I F I=1:1:N S ^$W("B","G","R","CHOICE",I)="Choice "_I
 Q
ONE(N,R) N K,T,F S F=0 F K=1:1:R S T=$$SECS D FILL(N) H 0 S F=F+$$SECS-T K ^$W("B","G","R","CHOICE")
 W "bench: fill a radio set with ",N," choices, ",R," times",?52,$J(F,4)," s",! Q
RUN S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="600,400"
 S ^$W("B","G","R","TYPE")="RADIO",^$W("B","G","R","POS")="10,10",^$W("B","G","R","SIZE")="500,300"
 D ONE(20000,2),ONE(10000,2)
 K ^$W("B") Q

ZS MWRBB
D RUN^MWRBB
