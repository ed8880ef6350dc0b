;; A list box (LIST) filled from M one SET a command (each applied to its
;; list box when the SET ends) up to the 65,535 choices a list holds (the
;; 65,536th is refused), then scrolled through by stepping TOPSHOW from
;; the first choice to the last one choice at a time, each read back,
;; then emptied by one KILL: ten times, then the same with half as many
;; choices (the fill grows with the count, not its square).  Runs on the
;; window layer of a display-free run.
;; volume: 4096
ZL
MWLBB ;list box fill and scroll
SECS() Q $P($H,",")*86400+$P($H,",",2)
FILL(N) N I F I=1:1:N S ^$W("B","G","L","CHOICE",I)="Choice "_I
 Q
SCROLL(N) N I,X F I=1:1:N S ^$W("B","G","L","TOPSHOW")=I S X=^$W("B","G","L","TOPSHOW")
 Q
ONE(N,R) N K,T,F,S S F=0,S=0 F K=1:1:R S T=$$SECS D FILL(N) S F=F+$$SECS-T,T=$$SECS D SCROLL(N) S S=S+$$SECS-T K ^$W("B","G","L","CHOICE")
 W "bench: fill a list with ",N," choices, ",R," times",?52,$J(F,4)," s",!
 W "bench: step TOPSHOW through them, ",R," times",?52,$J(S,4)," s",! Q
RUN S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="400,400"
 S ^$W("B","G","L","TYPE")="LIST",^$W("B","G","L","POS")="10,10",^$W("B","G","L","SIZE")="200,300"
 D ONE(65535,10),ONE(32767,10)
 D FILL(65535) S $ET="S $EC="""" W ""bench: the 65536th choice refused"",!" S ^$W("B","G","L","CHOICE",65536)=""
 K ^$W("B") Q

ZS MWLBB
D RUN^MWLBB
