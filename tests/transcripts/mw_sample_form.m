;; volume: 2048
;; The sample form %zvkform on the headless back end, read from a timer's
;; callback while its ESTART runs: the radio set's ROWCOL and the status
;; label's FRAMED hold what the form gave them (they count only as a
;; gadget is made); the long list's GOBOTTOM loads the last page with the
;; last row shown at the bottom of the list (TOPSHOW reads the row at the
;; top as drawn); OK keeps the values.
ZL
MWSF ;the sample form read from a timer
TICK S N=N+1
 I N=1 D
 . W "SIZE ROWCOL=",^$W("FORM","G","SIZE","ROWCOL")," STATUS FRAMED=",^$W("FORM","G","STATUS","FRAMED"),!
 . ; In characters a framed label's SIZE is the room inside its border.
 . S ^$W("FORM","G","STATUS","UNITS")="CHAR" W "STATUS SIZE=",^$W("FORM","G","STATUS","SIZE"),!
 . ETRIGGER ^$W("FORM","G","BIG","EVENT","GOBOTTOM")
 I N=2 D
 . N F,L,T S F=$O(^$W("FORM","G","BIG","CHOICE","")),L=$O(^$W("FORM","G","BIG","CHOICE",""),-1),T=^$W("FORM","G","BIG","TOPSHOW")
 . W "rows ",F," to ",L," loaded, the top shown ",T,!
 . W "last row shown: ",$S(L=100000&(T>F):"yes",1:"no"),!
 . K ^$W("T") D END^%zvkform("OK")
 Q

ZS MWSF
S ^$W("T","VISIBLE")=0,^$W("T","T","T1","EVENT","TIMER")="D TICK^MWSF",^$W("T","T","T1","INTERVAL")=.2,N=0 D ^%zvkform W "ended ",%FORM("END")," with the top row ",%FORM("TOP"),!
;; The value form %zvkvals shows its date with the whole year; its status
;; label is framed as it is made.
ZL
MWSV ;the value form read from a timer
TICK K ^$W("T") W "WHEN ZDATEFORMAT=",^$W("VALUES","G","WHEN","ZDATEFORMAT"),!
 S ^$W("VALUES","G","STATUS","UNITS")="CHAR" W "STATUS SIZE=",^$W("VALUES","G","STATUS","SIZE"),! D END^%zvkvals("OK")
 Q

ZS MWSV
S ^$W("T","VISIBLE")=0,^$W("T","T","T1","EVENT","TIMER")="D TICK^MWSV",^$W("T","T","T1","INTERVAL")=.2 D ^%zvkvals W "ended ",%VALUES("END"),!
