;; A long list (LONGLIST) fed from M through 100,000 rows: a page of 20
;; rows loaded, then its GODOWNBIG button clicked, whose callback replaces
;; the rows with the next page (KILL of CHOICE, 20 SETs, TOPSHOW and
;; SCROLLPOS) and clicks again, to the end (5,000 callbacks); then the list
;; filled one SET a command up to the 65,535 rows it holds and emptied by
;; one KILL.  Runs on the window layer of a display-free run.
;; volume: 4096
ZL
MWLLB ;long list feed and fill
SECS() Q $P($H,",")*86400+$P($H,",",2)
LOAD N I K ^$W("B","G","L","CHOICE") F I=FIRST:1:FIRST+PAGE-1 S ^$W("B","G","L","CHOICE",I)="Row "_I
 S ^$W("B","G","L","TOPSHOW")=FIRST,^$W("B","G","L","SCROLLPOS")=FIRST Q
START D CLICK Q
CLICK N H,R S H=$&MWAPI.GetHWND(^$W("B","G","L","ID")),R=$&MWAPI.SendWindowMessage(H,513,1,299*65536+189),R=$&MWAPI.SendWindowMessage(H,514,0,299*65536+189) Q
NEXT S FIRST=FIRST+PAGE,N=N+1 I FIRST>100000 ESTOP  Q
 D LOAD,CLICK Q
FILL(N) N I F I=1:1:N S ^$W("B","G","L","CHOICE",I)="Row "_I
 Q
RUN N T,N S ^$W("B","TITLE")="Bench",^$W("B","SIZE")="400,400"
 S ^$W("B","G","L","TYPE")="LONGLIST",^$W("B","G","L","POS")="10,10",^$W("B","G","L","SIZE")="200,326"
 S ^$W("B","G","L","SCROLLRANGE")="1,100000",^$W("B","G","L","EVENT","GODOWNBIG")="D NEXT^MWLLB"
 S ^$W("B","EVENT","CLICK")="D START^MWLLB"
 S FIRST=1,PAGE=20,N=0,T=$$SECS D LOAD ETRIGGER ^$W("B","EVENT","CLICK") ESTART  S T=$$SECS-T
 W "bench: feed 100,000 rows by pages of 20 (",N," GODOWNBIG callbacks)",?60,$J(T,4)," s",!
 K ^$W("B","G","L","CHOICE") S T=$$SECS D FILL(65535) S T=$$SECS-T
 W "bench: fill it with 65,535 rows",?60,$J(T,4)," s",!
 S T=$$SECS K ^$W("B","G","L","CHOICE") S T=$$SECS-T
 W "bench: empty it by one KILL",?60,$J(T,4)," s",!
 K ^$W("B") Q

ZS MWLLB
D RUN^MWLLB
