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
;; A file made before check words (form byte 0, zeros where the header's
;; and the blocks' check words go) is read without them; so is one made
;; with block check words but none in its header (form byte 1).
!cp j.jnl old.jnl; printf '\000' | dd of=old.jnl bs=1 seek=53 conv=notrunc 2>/dev/null; dd if=/dev/zero of=old.jnl bs=1 seek=68 count=4 conv=notrunc 2>/dev/null; n=$(($(stat -c %s j.jnl)/8192-1)); k=0; while [ $k -lt $n ]; do dd if=/dev/zero of=old.jnl bs=1 seek=$(((k+1)*8192+8176)) count=4 conv=notrunc 2>/dev/null; k=$((k+1)); done
!cp j.jnl prior.jnl; printf '\001' | dd of=prior.jnl bs=1 seek=53 conv=notrunc 2>/dev/null; dd if=/dev/zero of=prior.jnl bs=1 seek=68 count=4 conv=notrunc 2>/dev/null
K ^J S R=$$ROLLFWD^DEJRNL("",0,"","old.jnl") W R," ",$D(^J(600))
K ^J S R=$$ROLLFWD^DEJRNL("",0,"","prior.jnl") W R," ",$D(^J(600))
;; A damaged header is refused and nothing is loaded.  The header's check
;; word finds any changed field: the write offset lowered (the killed nodes
;; would come back) or raised, the form byte cleared (no block's check word
;; would be checked), the state, the generation tag, a count, the check
;; word itself.  A header made without it is refused where it would hide
;; damage: a lowered or raised write offset of a closed file, a cleared
;; form byte of a file whose blocks carry check words.
!be() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1>>24&255)) $(($1>>16&255)) $(($1>>8&255)) $(($1&255)))"; }; put() { cp $1.jnl $2.jnl; dd of=$2.jnl bs=1 seek=$3 conv=notrunc 2>/dev/null; }; e=$(stat -c %s j.jnl); be $((e-8192)) | put j low 28; be 8192 | put j none 28; be $((e+8192)) | put j high 28; printf '\000' | put j form 53; printf '\002' | put j state 52; printf '\007' | put j tag 49; printf '\007' | put j count 43; printf '\007' | put j check 71; be $((e-8192)) | put prior plow 28; be $((e+8192)) | put prior phigh 28; printf '\000' | put prior pform 53; be $((e-8192)) | put old olow 28
F F="low","none","high","form","state","tag","count","check","plow","phigh","pform","olow" K ^J W F,": " S R=$$ROLLFWD^DEJRNL("",0,"",F_".jnl") W R," ",$D(^J),!
;; ON does not write on a damaged file: it says so and leaves the file.
!cp low.jnl low.bak
D ON^%zvkjrnl("low.jnl")
!cmp low.jnl low.bak && echo low.jnl unchanged
;; Every byte of a header after its magic, one at a time, changed.
!i=8; while [ $i -lt 72 ]; do cp j.jnl b$i.jnl; v=$(od -An -tu1 -j$i -N1 j.jnl); printf "$(printf '\\%03o' $((v^165)))" | dd of=b$i.jnl bs=1 seek=$i conv=notrunc 2>/dev/null; i=$((i+1)); done
S N=0 O 51:("bytes.lst":"W") U 51 F I=8:1:71 K ^J S R=$$ROLLFWD^DEJRNL("",0,"","b"_I_".jnl") S:R=-1&'$D(^J) N=N+1
C 51 W N," of 64 refused, nothing loaded"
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
