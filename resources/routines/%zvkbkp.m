%zvkbkp	;back up a volume group to a file, and restore it
	;
	; D BACKUP^%zvkbkp(file[,vg]) writes a full backup of volume group vg
	;   (0) to file; with the journal on, the backup's mark is recorded in
	;   the journal.
	; D RESTORE^%zvkbkp(file[,vg[,jfile]]) restores the group from the
	;   backup and, when the backup carries a journal mark, replays the
	;   journal (jfile, or the file the journal was opened on) from it.
	W "%zvkbkp: D BACKUP^%zvkbkp(file[,vg]), D RESTORE^%zvkbkp(file[,vg[,jfile]])",!
	Q
BACKUP(file,vg)	;full backup of a volume group into a file
	N r
	S vg=+$G(vg),r=$ZZVK(207,vg,file,"F")
	I r W "%zvkbkp: backup refused (",r,")",! Q
	S r=$ZZVK(214,vg),r=$ZZVK(208,vg,"F",0)
	I r W "%zvkbkp: backup failed (",r,")",! Q
	W "%zvkbkp: volume group ",vg," backed up to ",file,!
	Q
RESTORE(file,vg,jfile)	;restore a volume group, then replay the journal from the mark
	N r,n
	S vg=+$G(vg),jfile=$G(jfile)
	; records placed and not yet written go to the file first
	S r=$ZZVK(17,1024)
	S r=$ZZVK(209,vg,file)
	I $P(r,"^")'=0 W "%zvkbkp: restore refused (",r,")",! Q
	W "%zvkbkp: volume group ",vg," restored from ",file,!
	I $P(r,"^",2)'=1 W "%zvkbkp: the backup has no journal mark",! Q
	S n=$$ROLLFWD^DEJRNL("",0,$E(r,5,24),jfile)
	I n<0 W "%zvkbkp: the journal was not replayed",! Q
	W "%zvkbkp: journal replayed from the backup mark",!
	Q
