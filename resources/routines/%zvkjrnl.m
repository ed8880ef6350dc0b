%zvkjrnl	;turn the logical journal on and off, and show it
	;
	; D ON^%zvkjrnl(file[,size[,new]]) opens the journal file (made first
	;   when it does not exist, or when new is 1: a fresh generation) and
	;   turns the journal on; size is the file's limit in bytes (16 MB; at
	;   least 98304, 12 blocks of 8192 bytes, of which 1 holds records; at
	;   most 2147483647, the largest whole number the file functions take).
	; D OFF^%zvkjrnl writes what was placed, stops the journal, closes the
	;   file and ends JOB journaling.
	; D JOB^%zvkjrnl(1) journals every SET and KILL of this job; 0 only the
	;   globals and UCIs marked for the journal.
	; D FLUSH^%zvkjrnl writes every record placed so far, then the header
	;   (how far the file was written), and syncs the file: with the
	;   before-image journal on, those records are then durable (recovery
	;   rolls forward through them), and a reader refuses a file that lost
	;   any of them.
	; D SHOW^%zvkjrnl shows the journal's state; D LIST^%zvkjrnl(file)
	;   lists the records of a journal file and of the files that continue
	;   it ("": the one ON opened last).
	; A file that reaches its size limit is closed and the journal goes on
	;   in the next file of its sequence (j.jnl, j_001.jnl, j_002.jnl ...;
	;   a name whose last digits before the extension count up, j0009.jnl
	;   then j0010.jnl); each file's header names its number in the sequence
	;   and the generation of the file before it.
	; A journal left on when the volume was last used is turned on again at
	;   the next start ($$RESTART, called by the engine before the first line).
	W "%zvkjrnl: D ON^%zvkjrnl(file[,size[,new]]), D OFF^%zvkjrnl, D JOB^%zvkjrnl(1|0),",!
	W "          D FLUSH^%zvkjrnl, D SHOW^%zvkjrnl, D LIST^%zvkjrnl(file)",!
	Q
ON(file,size,new)	;open the journal file and turn the journal on
	N r,h,cur
	S size=$G(size,16777216),h=$ZZVK(220,file,0,8)
	I size<$$MIN W "%zvkjrnl: ",size," bytes hold no journal records; the smallest size is ",$$MIN," bytes",! Q
	I size>$$MAX W "%zvkjrnl: ",size," bytes are more than a journal file can hold; the largest size is ",$$MAX," bytes",! Q
	I $G(new)!(h?1"-"1.N) S r=$ZZVK(221,file,size) I r W "%zvkjrnl: cannot make ",file," (",-r,")",! Q
	; a full file goes on in the next file of its sequence: the last one
	; of the sequence is the one written now
	S cur=$$LAST^DEJRNL(file),r=$ZZVK(18,cur,$$NOFF(cur))
	I r=-1 W "%zvkjrnl: cannot open ",cur," or its header is short",! Q
	I r=-2 W "%zvkjrnl: ",cur," is not a journal file",! Q
	I r=-3 W "%zvkjrnl: ",cur," is damaged (its header, or where its blocks end); it is left as it is",! Q
	; (r=1, the file is full: the writing loop goes on in the next file)
	S r=$ZZVK(15)
	I r<0 W "%zvkjrnl: ",cur," is full and no next file can be made",! S:$ZZVK(222)'="" r=$ZZVK(19,1) Q
	S ^%zvkjrnl("file")=file,^%zvkjrnl("on")=1
	; a checkpoint with a full flush: the volume a recovery rolls back to
	; knows the file its roll-forward reads
	S r=$ZZVK(211,-1,"M")
	W "%zvkjrnl: journal on, file ",$ZZVK(222),!
	Q
OFF	;write what was placed, stop the journal and close its file
	N r
	D JOB(0)
	S r=$ZZVK(17,16) S:$ZZVK(222)'="" r=$ZZVK(19,1)
	K ^%zvkjrnl("on")
	W "%zvkjrnl: journal off",!
	Q
RESTART()	;at start-up: the journal on again when it was on; "" or why not
	N file,r
	Q:'$G(^%zvkjrnl("on")) ""
	S file=$G(^%zvkjrnl("file")) Q:file="" ""
	S file=$$LAST^DEJRNL(file),r=$ZZVK(18,file,$$NOFF(file))
	I r=-1 Q "%zvkjrnl: cannot open "_file_" again; the journal is off"
	I r=-2 Q "%zvkjrnl: "_file_" is no longer a journal file; the journal is off"
	I r=-3 Q "%zvkjrnl: "_file_" is damaged; it is left as it is and the journal is off"
	S r=$ZZVK(15)
	I r<0 S:$ZZVK(222)'="" r=$ZZVK(19,1) Q "%zvkjrnl: "_file_" is full and no next file can be made; the journal is off"
	Q ""
MIN()	;the smallest journal file that holds records: 12 blocks of 8192 bytes
	; (the header's block, one for each of the 8 journal buffers and 2 more,
	; which the usable limit keeps back, and a block of records)
	Q 98304
MAX()	;the largest journal file size: sizes travel as 32-bit whole numbers
	Q 2147483647
NOFF(file)	;where the 12 name bytes of a journal position begin: the end of
	; the name, where the files of a sequence differ
	Q $S($L(file)>12:$L(file)-12,1:0)
JOB(on)	;journal every update of this job (1) or only marked globals (0)
	S %zvkjf=$S(on:13,1:5)
	V 0:$J:%zvkjf:2
	Q
FLUSH	;write every record placed so far
	N r S r=$ZZVK(17,1024)
	Q
SHOW	;the journal's state
	N f S f=$ZZVK(17,0)
	W "journal ",$S(f\8#2&'(f\4#2):"on",1:"off"),", file ",$S(f\64#2:$ZZVK(222),1:"closed")
	W ", bytes not yet written ",$ZZVK(16),!
	Q
LIST(file)	;list the records of a journal file
	S file=$G(file) S:file="" file=$G(^%zvkjrnl("file"))
	I file="" W "%zvkjrnl: no journal file",! Q
	D FLUSH,LIST^DEJRNL(file)
	Q
