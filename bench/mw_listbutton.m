;; A list button (LISTBUTTON) filled from M one SET a command (each
;; applied to its drop-down list when the SET ends) up to the 65,535
;; choices a list holds, then emptied by one KILL: with no choice
;; selected, and with VALUE naming a choice that sorts after all the
;; others; then the same with half as many choices (the fill grows with
;; the count, not its square).  Runs on the window layer of a
;; display-free run.
;; volume: 4096
ZL
MWLBU ;list button fill
SECS() Q $P($H,",")*86400+$P($H,",",2)
FILL(N) N I F I=1:1:N S ^$W("B","G","L","CHOICE",I)="Choice "_I
 Q
ONE(N,R) N K,T,F,S S F=0,S=0 F K=1:1:R S T=$$SECS D FILL(N) S F=F+$$SECS-T K ^$W("B","G","L","CHOICE")
 F K=1:1:R S ^$W("B","G","L","CHOICE","zz")="last",^$W("B","G","L","VALUE")="zz",T=$$SECS D FILL(N-1) S S=S+$$SECS-T K ^$W("B","G","L","CHOICE")
 W "bench: fill a list button with ",N," choices, ",R," times",?56,$J(F,4)," s",!
 W "bench: the same with the last choice selected",?56,$J(S,4)," s",! Q
RUN S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="400,400"
 S ^$W("B","G","L","TYPE")="LISTBUTTON",^$W("B","G","L","POS")="10,10",^$W("B","G","L","SIZE")="200,300"
 D ONE(65535,3),ONE(32767,3)
 K ^$W("B") Q

ZS MWLBU
D RUN^MWLBU
