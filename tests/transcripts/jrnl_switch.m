;; volume: 640
D ON^%zvkjrnl("s.jnl",13*8192,1) D JOB^%zvkjrnl(1)
F I=1:1:60 S ^S(I)=$J(I,500)
K ^S(7) S ^S("end")="last"
D FLUSH^%zvkjrnl,SHOW^%zvkjrnl
W $$NEXT^DEJRNL("s.jnl"),"|",$$LAST^DEJRNL("s.jnl"),"|",$ZZVK(222,"j0009.jnl"),"|",$ZZVK(222,"d.1/j")
F F="s.jnl","s_001.jnl","s_002.jnl" S H=$ZZVK(220,F,0,72) W !,F,": ",$ZZVK(20,$E(H,9,12)),",",$ZZVK(20,$E(H,13,16)),",",$A(H,53),",",$ZZVK(20,$E(H,49,50)),",",$ZZVK(20,$E(H,51,52))
D OFF^%zvkjrnl
K ^S S R=$$ROLLFWD^DEJRNL("",0,"","s.jnl")
S N=0,X="" F  S X=$O(^S(X)) Q:X=""  S N=N+1
W R,"|",N,"|",$D(^S(7)),"|",^S("end"),"|",$L(^S(60))
;; A file closed as full that no journal file continues is refused: here
;; the next file's header no longer names it as the one before.
!cp s.jnl q.jnl; cp s_001.jnl q_001.jnl; printf '\077' | dd of=q_001.jnl bs=1 seek=15 conv=notrunc 2>/dev/null
K ^S W $$ROLLFWD^DEJRNL("",0,"","q.jnl")," ",$D(^S)
D ON^%zvkjrnl("s.jnl") D JOB^%zvkjrnl(1)
F I=1:1:30 S ^T(I)=$J(I,500)
;; restart
D SHOW^%zvkjrnl
D JOB^%zvkjrnl(1) S ^T("after")=1 D OFF^%zvkjrnl
K ^T S R=$$ROLLFWD^DEJRNL("",0,"","s.jnl") S N=0,X="" F  S X=$O(^T(X)) Q:X=""  S N=N+1
W N,"|",^T("after"),"|",$$LAST^DEJRNL("s.jnl")
D ON^%zvkjrnl("t.jnl",50000,1),OFF^%zvkjrnl
