;; volume: 640
;; A journal file that lost a block, has one in the wrong place, a byte
;; changed or its end cut off is refused whole: LIST says where (its listing,
;; to a host file, stops there) and ROLLFWD loads nothing.  The file was
;; not closed (the job goes on) but FLUSH recorded how far it was written.
D ON^%zvkjrnl("j.jnl",4000000,1) D JOB^%zvkjrnl(1)
F I=1:1:600 S ^J(I)=$J(I,60)
D FLUSH^%zvkjrnl
!cp j.jnl zero.jnl; dd if=/dev/zero of=zero.jnl bs=8192 seek=4 count=1 conv=notrunc 2>/dev/null
!cp j.jnl dup.jnl; dd if=j.jnl of=dup.jnl bs=8192 skip=3 seek=4 count=1 conv=notrunc 2>/dev/null
!cp j.jnl flip.jnl; printf 'Z' | dd of=flip.jnl bs=1 seek=$((4*8192+1000)) conv=notrunc 2>/dev/null
!head -c $((4*8192+100)) j.jnl >cut.jnl
D OFF^%zvkjrnl
!head -c $((4*8192+100)) j.jnl >closed.jnl
K ^J
F F="zero","dup","flip","cut","closed" O 51:(F_".lst":"W") U 51 D LIST^DEJRNL(F_".jnl") C 51 W F,": ",$$ROLLFWD^DEJRNL("",0,"",F_".jnl")," ",$D(^J),!
!for f in zero dup flip cut closed; do printf '%s: %s listed, ' $f $(grep -c ' S ' $f.lst); grep DEJRNL $f.lst; done
S R=$$ROLLFWD^DEJRNL("",0,"","j.jnl") W R," ",$D(^J(600))
;; A file made before check words (form byte 0) is read without them.
!cp j.jnl old.jnl; printf '\000' | dd of=old.jnl bs=1 seek=53 conv=notrunc 2>/dev/null
K ^J S R=$$ROLLFWD^DEJRNL("",0,"","old.jnl") W R," ",$D(^J(600))
;; A file that was not closed may end in a block cut short past the part
;; its header records: the records before that block are used, and LIST and
;; ROLLFWD say so.  A whole block after one that is not is damage, and so
;; is the same cut once the file is closed.
K ^J D ON^%zvkjrnl("p.jnl",4000000,1) D JOB^%zvkjrnl(1)
S ^P(0)=0 D FLUSH^%zvkjrnl F I=1:1:300 S ^P(I)=$J(I,60)
!head -c $((3*8192+100)) p.jnl >open.jnl
!cp p.jnl gap.jnl; dd if=/dev/zero of=gap.jnl bs=8192 seek=2 count=1 conv=notrunc 2>/dev/null
D OFF^%zvkjrnl
!head -c $((3*8192+100)) p.jnl >shut.jnl
K ^P S R=$$ROLLFWD^DEJRNL("",0,"","open.jnl") S N=0,X="" F  S X=$O(^P(X)) Q:X=""  S N=N+1
W R," ",N," ",$D(^P(0))," ",$D(^P(300))
O 51:("open.lst":"W") U 51 D LIST^DEJRNL("open.jnl") C 51
!printf '%s listed, ' $(grep -c ' S ' open.lst); grep DEJRNL open.lst
K ^P W $$ROLLFWD^DEJRNL("",0,"","shut.jnl")," ",$D(^P)
K ^P W $$ROLLFWD^DEJRNL("",0,"","gap.jnl")," ",$D(^P)
