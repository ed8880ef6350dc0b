;; volume: 640
D ^DEJRNL
D ON^%zvkjrnl("g.jnl") D JOB^%zvkjrnl(1)
S ^A(1)="one",^A(2)="two",^A("k","l")=3 K ^A(2)
D OFF^%zvkjrnl
D LIST^DEJRNL("g.jnl")
K ^A
!head -c 72 g.jnl | sed 's/ZVKJRNL/ZVKJRNX/' > magic.jnl; tail -c +73 g.jnl >> magic.jnl
!head -c 40 g.jnl > short.jnl
!cp g.jnl used.jnl; printf '\040\000' | dd of=used.jnl bs=1 seek=16380 conv=notrunc 2>/dev/null
;; Copies without check words (form byte 0 and zeros where the header's
;; and the block's check words go, as older files) show the record checks;
;; in a file with them the check word finds a changed byte first.
!printf '\000' >nocheck; cp g.jnl old.jnl; dd if=nocheck of=old.jnl bs=1 seek=53 conv=notrunc 2>/dev/null; dd if=/dev/zero of=old.jnl bs=1 seek=68 count=4 conv=notrunc 2>/dev/null; dd if=/dev/zero of=old.jnl bs=1 seek=$((8192+8176)) count=4 conv=notrunc 2>/dev/null
!cp old.jnl cut.jnl; printf '\000\062' | dd of=cut.jnl bs=1 seek=16380 conv=notrunc 2>/dev/null
!cp old.jnl key.jnl; printf '\300' | dd of=key.jnl bs=1 seek=$((8192+32)) conv=notrunc 2>/dev/null
!cp old.jnl kind.jnl; printf 'Q' | dd of=kind.jnl bs=1 seek=$((8192+16)) conv=notrunc 2>/dev/null
!cp g.jnl sum.jnl; printf 'Q' | dd of=sum.jnl bs=1 seek=$((8192+16)) conv=notrunc 2>/dev/null
F F="magic.jnl","short.jnl","used.jnl","cut.jnl","key.jnl","kind.jnl","sum.jnl","none.jnl" W F,": " S R=$$ROLLFWD^DEJRNL("",0,"",F) W R," ",$D(^A),!
S R=$$ROLLFWD^DEJRNL("",0,"","g.jnl") W R," ",$G(^A(1)),$D(^A(2)),^A("k","l")
D ON^%zvkjrnl("magic.jnl")
D ON^%zvkjrnl("short.jnl")
D ON^%zvkjrnl("magic.jnl",100000,1)
W $L($ZZVK(220,"magic.jnl",0,32767)),"|",$E($ZZVK(220,"magic.jnl",0,8),1,7)
W $ZZVK(18,$TR($J("",128)," ","x"),0)
W $ZZVK(15)
