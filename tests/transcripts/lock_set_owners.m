;; LOCK names belong to the set of local variables that is current when
;; they are taken: the job's first set stands for the job, every other set
;; (a client of the client server) for an owner of its own.  Another set's
;; names keep a name from this one as another job's would, and a timed
;; LOCK then answers at once (nothing can give them up while the job
;; waits); ^$LOCK tells the current set's names as the job's; an
;; argumentless LOCK or ZDEALLOCATE gives up the current set's names only.
;; volume: 2048
ZL
LOWN ;locks taken in sets of local variables
IN(%zvkcsS,%zvkcsX) S %zvkcsZ=$&ZVK.LOCALSET(%zvkcsS) X %zvkcsX Q

ZS LOWN
D IN^LOWN("a","L +^LK(1):0 W $T,"" """)
D IN^LOWN("b","L +^LK(1):0 W $T L +^LK:0 W $T L +^LK(1,2):0 W $T L +^LK(2):0 W $T,"" """)
D IN^LOWN("b","S H=$H L +^LK(1):5 W $T,$P($H,"","",2)-$P(H,"","",2)<2,"" """)
L +^LK(1):0 W $T," " L +^LK(3):0 W $T,!
D IN^LOWN("a","W $G(^$LOCK(""^LK(1)"",""OWNER""))=$J,$G(^$LOCK(""^LK(2)"",""OWNER""))="""",$G(^$LOCK(""^LK(3)"",""OWNER""))="""",!")
W $G(^$LOCK("^LK(1)","OWNER"))="",$G(^$LOCK("^LK(3)","OWNER"))=$J,!
D IN^LOWN("a","L +^LK(1):0 W $T,"" """)
D IN^LOWN("b","ZA ^LK(4):0 W $T L  W $D(^$LOCK(""^LK(2)"")),$D(^$LOCK(""^LK(4)"")),"" """)
D IN^LOWN("a","L +^LK(4):0 W $T,"" """)
D IN^LOWN("b","ZD  W $D(^$LOCK(""^LK(4)"")),"" """)
D IN^LOWN("a","L +^LK(4):0 W $T,!")
L  W $D(^$LOCK("^LK(3)")),$D(^$LOCK("^LK(1)"))>0,!
D IN^LOWN("a","L -^LK(1) W $D(^$LOCK(""^LK(1)""))>0 L -^LK(1) W $D(^$LOCK(""^LK(1)""))>0,"" "" L  W $D(^$LOCK(""^LK(4)"")),!")
L +^LK(1):0 W $T,!
