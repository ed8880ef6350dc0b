;; volume: 640
;; The size given to ON must leave a block for records after the header's
;; block, the 8 journal buffers and the 2 blocks the usable limit keeps
;; back: 12 blocks.  A smaller size is refused, naming the smallest, and
;; nothing is made; at the smallest every SET is journaled, one block per
;; file of the sequence.  A size past the largest whole number the file
;; functions take is refused too, not cut down.
D ON^%zvkjrnl("t.jnl",11*8192,1)
W $ZZVK(220,"t.jnl",0,8)," ",$ZZVK(222)=""
D ON^%zvkjrnl("t.jnl",98303)
D ON^%zvkjrnl("t.jnl",1E10) W $ZZVK(220,"t.jnl",0,8)," ",$ZZVK(222)=""
D ON^%zvkjrnl("t.jnl",98304,1) D JOB^%zvkjrnl(1)
F I=1:1:300 S ^T(I)=$J(I,60)
D OFF^%zvkjrnl
K ^T S R=$$ROLLFWD^DEJRNL("",0,"","t.jnl") S N=0,X="" F  S X=$O(^T(X)) Q:X=""  S N=N+1
W N," ",$L(^T(300))," ",$$LAST^DEJRNL("t.jnl")
