DEJRNL	;read the logical journal and roll it forward into the database
	;
	; D LIST^DEJRNL(file) lists the records of a journal file and of the
	; files that continue it (a full file goes on in the next file of its
	; sequence; $$NEXT^DEJRNL(file) names it, "" at the end).
	; $$ROLLFWD^DEJRNL(vg,seq,pos,file) replays a journal file into the
	; database: with seq 0 from the journal position pos (the 20 bytes a
	; restore gives, "" for the file's start), with seq above 0 from the
	; "B" record of that before-image sequence of volume group vg on; the
	; position's name bytes pick the file of the sequence it lies in.  An
	; empty file name (or 0) takes the file ON^%zvkjrnl opened last.  The
	; whole file is checked before anything is replayed: a damaged file is
	; reported and nothing is loaded.  The result is the last before-image
	; sequence of vg replayed (0 when none was seen), -1 on a damaged or
	; missing file.  Replayed updates are not journaled again.
	; A header must be sound before anything of its file is used: one made
	; with a check word (form bit 1) must match it; one made before check
	; words has zeros in its place, and, when its form says its blocks have
	; no check words, its first block has none either; its next write
	; offset lies on a block boundary.  A file closed as full must be
	; continued by the next file of its sequence.
	; What a file holds: a file that was closed holds the blocks its header
	; says were written, every one whole (its generation tag, a used length
	; inside the block and, in files with check words, the check word of
	; that block at that place), and no whole block after them; anything
	; else is damage.  A file that was
	; not closed (its header says open: the job that wrote it ended without
	; closing it) holds the blocks its header says were written, whole, and
	; whole blocks after them up to the first that is not; nothing whole may
	; follow that one.  Only there may its last block be cut short: the
	; records before it are used, and a note says so.
	W "DEJRNL: D LIST^DEJRNL(file) lists a journal file",!
	W "        S R=$$ROLLFWD^DEJRNL(vg,seq,pos,file) replays it",!
	Q
LIST(file)	;list the records of a journal file
	N err,zlast,znote S err=$$SCAN(file,0,"","",2)
	I err'="" W "DEJRNL: ",err,!
	I znote'="" W "DEJRNL: ",znote,!
	Q
ROLLFWD(vg,seq,pos,file,a5,state,mode)	;replay a journal file into the database
	N err,zlast,znote,f,n
	; records placed and not yet written go to the file first
	S n=$ZZVK(17,1024)
	S file=$G(file) S:file=""!(file=0) file=$G(^%zvkjrnl("file"))
	I file="" W "DEJRNL: no journal file",! Q -1
	S seq=+$G(seq),pos=$G(pos),vg=$G(vg)
	S err=$$SCAN(file,seq,pos,vg,0) I err'="" W "DEJRNL: ",err,! Q -1
	I znote'="" W "DEJRNL: ",znote,!
	; job flag 64: nothing the replay does is journaled
	S f=$G(%zvkjf,5),n=$S(f\64#2:f,1:f+64)
	V 0:$J:n:2
	S err=$$SCAN(file,seq,pos,vg,1)
	V 0:$J:f:2
	I err'="" W "DEJRNL: ",err,! Q -1
	Q zlast
SCAN(file,seq,pos,vg,how)	;walk the records: how 0 check, 1 replay, 2 list; "" or the fault
	; from the file the position names (the first when it names none of
	; them, as older positions may) through the files that continue it
	N h,gen,blk,off,b,r,on,vgp,f,pn,room,end,dmg,form,nf
	S r="",zlast=0,on=seq'>0,znote=""
	S vgp=$S(vg="":0,1:$ZZVK(23,vg))
	S pn=$S($L(pos)=20:$P($E(pos,1,12),$C(0)),1:"")
	S f=file I pn'="" F  Q:f=""  Q:$$NAMED(f,pn)  S f=$$NEXT(f)
	S:f="" f=file
	S blk=0,off=0
	I $L(pos)=20 S blk=$$U32($E(pos,13,16)),off=$$U16($E(pos,17,18))
	S:'on off=0
	F  D FILE S:r'=""&(f'=file) r=f_": "_r Q:r'=""  S nf=$$NEXT(f) S:nf=""&($A(h,53)=3) r=f_" was closed as full, yet no journal file continues it" Q:nf=""  S f=nf,blk=0,off=0 W:how=2 "file ",f,!
	Q r
FILE	;the records of file f from block blk, offset off
	S h=$ZZVK(220,f,0,72)
	I h?1"-"1.N S r="cannot open "_f Q
	I $L(h)<72 S r="short header in "_f Q
	I $E(h,1,8)'=("ZVKJRNL"_$C(4)) S r="wrong magic in "_f Q
	S r=$$HEADER() Q:r'=""
	S gen=$$U16($E(h,49,50)),form=$A(h,54)#2,room=$S(form:8176,1:8180)
	D ENDS
	F  Q:blk'<end  S b=$ZZVK(220,f,blk+1*8192,8192) D BLOCK Q:r'=""  S blk=blk+1,off=0
	S:r="" r=dmg
	Q
ENDS	;how many blocks of file f are its journal (end), and the damage found
	; (dmg, "" when none)
	N k,nb,why,st
	S st=$A(h,53),nb=$$U32($E(h,29,32))\8192-1,dmg="",why=""
	S:nb<0 nb=0
	F k=0:1 S b=$ZZVK(220,f,k+1*8192,8192) Q:'$$WHOLE(k)
	S end=k
	I end<nb S dmg="block "_end_" "_why_" (the header records "_nb_" written)" Q
	; a form without check words, yet a first block that carries one: the
	; form byte was cleared
	I 'form,end>0 S b=$ZZVK(220,f,8192,8192) I $$U16($E(b,8189,8190))'>8176,$$CHECKED(0) S dmg="block 0 carries a check word, yet the header's form says its blocks have none" Q
	; a closed file ends where its header says, and nothing whole follows
	I st'=2 S:end>nb dmg="block "_nb_" is whole, yet the header records "_nb_" written" S end=nb Q
	; not closed: nothing whole may follow the first block that is not
	I why'="is missing" F k=end+1:1 S b=$ZZVK(220,f,k+1*8192,8192) Q:$L(b)<8192  I $$WHOLE(k) S dmg="block "_end_" "_why_", yet block "_k_" after it is whole" Q
	Q:dmg'=""
	I why'="is missing",why'="is not of this journal" S znote=znote_$S(znote="":"",1:"; ")_f_" was not closed and its last block, "_end_", "_why_": only the records before it are used"
	Q
WHOLE(k)	;whether b is a whole block k of this journal; why says what it is not
	N u,c
	I $L(b)=0 S why="is missing" Q 0
	I $L(b)<8192 S why="is cut short" Q 0
	I $$U16($E(b,8191,8192))'=gen S why="is not of this journal" Q 0
	S u=$$U16($E(b,8189,8190))
	I u>room S why="has a used length of "_u Q 0
	Q:'form 1
	I '$$CHECKED(k) S why="fails its check word" Q 0
	Q 1
CHECKED(k)	;whether block b (of a used length inside 8176) carries the check
	; word of block k of this file
	N c,u
	S u=$$U16($E(b,8189,8190)),c=$$U32($E(b,8177,8180)) S:c>2147483647 c=c-4294967296
	Q $ZCRC($E(b,1,u)_$E(b,8181,8192)_$$B4(k)_$E(h,9,12),32)=c
HEADER()	;"" when the header h of file f is sound, else what is wrong with it
	N c S c=$$U32($E(h,69,72)) S:c>2147483647 c=c-4294967296
	I $A(h,54)\2#2 Q:$ZCRC($E(h,1,68),32)'=c "damaged header in "_f_": it fails its check word"
	E  Q:c "damaged header in "_f_": it holds a check word that its form does not name"
	Q:$$U32($E(h,29,32))#8192 "damaged header in "_f_": its next write offset is not a block's"
	Q ""
NAMED(f,pn)	;whether a position's name bytes name file f (its last 12 bytes,
	; or its first 12 for positions taken from the start of the name)
	N o S o=$S($L(f)>12:$L(f)-12,1:0)
	Q $E(f,o+1,o+12)=pn!($E(f,1,12)=pn)
NEXT(f)	;the file that continues journal file f, "" when none: it must be a
	; journal whose header names f's generation as the one before it and
	; the number after f's in the sequence (and, once f was closed as full,
	; the generation f names as its next)
	N h,g,n
	S h=$ZZVK(220,f,0,72) Q:$L(h)<72 ""
	S n=$ZZVK(222,f),g=$ZZVK(220,n,0,72)
	Q:$L(g)<72 ""
	Q:$E(g,1,8)'=("ZVKJRNL"_$C(4)) ""
	Q:$$U32($E(g,13,16))'=$$U16($E(h,49,50)) ""
	Q:$$U32($E(g,9,12))'=($$U32($E(h,9,12))+1) ""
	I $A(h,53)=3,$$U16($E(h,51,52))'=$$U16($E(g,49,50)) Q ""
	Q n
LAST(f)	;the last file of the sequence that goes on from f
	N n F  S n=$$NEXT(f) Q:n=""  S f=n
	Q f
BLOCK	;the records of block b from offset off; r gets the fault (ENDS found
	; the block whole, so its used length lies inside the block)
	N used,p,bad
	S used=$$U16($E(b,8189,8190)),bad=0
	I off>used S r="block "_blk_": position "_off_" past the used length" Q
	S p=off
	F  Q:p'<used  D REC Q:r'=""
	Q
REC	;one record at p
	N at,hd,l,key,val,attr,uci,vol,name,zs,zn,ref,j,x
	S at=p,hd=$$P(),l=$E(hd)
	I bad S r="block "_blk_" offset "_at_": record cut short" Q
	I l="R" S:$L(hd)'=12 r="block "_blk_" offset "_at_": bad R record" Q:r'=""  D:how=2 SHOW("R") Q
	I l="B" S:$L(hd)'=8 r="block "_blk_" offset "_at_": bad B record" Q:r'=""  D BREC Q
	I l="O" S:$L(hd)'=16 r="block "_blk_" offset "_at_": bad O record" Q:r'=""  D:how=2 SHOW("O "_$ZZVK(24,$$U16($E(hd,3,4)))_" "_$$U32($E(hd,5,8))) Q
	I l'="S",l'="K" S r="block "_blk_" offset "_at_": unknown record" Q
	I $L(hd)'=$S($A(hd,2)\128:16,1:12) S r="block "_blk_" offset "_at_": bad "_l_" record" Q
	S key=$$P() S:l="S" val=$$P()
	I bad S r="block "_blk_" offset "_at_": record cut short" Q
	S attr=$A(hd,5),uci=$ZZVK(24,$$U16($E(hd,9,10))),vol=$ZZVK(24,$$U16($E(hd,11,12)))
	S name=$$KEY(key,attr) I name="" S r="block "_blk_" offset "_at_": damaged key" Q
	I how=2 D SHOW(l_" "_$$TEXT()_$S(l="S":"="_$$QT(val),1:"")) Q
	Q:how'=1  Q:'on
	S ref="^["""_uci_""","""_vol_"""]"_name
	I zn S ref=ref_"(" F j=1:1:zn S ref=ref_$S(j>1:",",1:"")_"zs("_j_")"
	S:zn ref=ref_")"
	I l="S" S @ref=val Q
	K @ref
	Q
BREC	;a before-image sequence begins
	N g,s
	S g=$$U16($E(hd,3,4)),s=$$U32($E(hd,5,8))
	I how=2 D SHOW("B "_$ZZVK(24,g)_" "_s) Q
	Q:g'=vgp
	I 'on,seq>0,s'<seq S on=1
	S:on zlast=s
	Q
SHOW(t)	;one line of the listing
	W blk,":",at," ",t,!
	Q
P()	;the next piece of block b at p; bad set when it runs past the used length
	N n,t
	I p+2>used S bad=1 Q ""
	S n=$A(b,p+1)*256+$A(b,p+2)
	I p+2+n>used S bad=1 Q ""
	S t=$E(b,p+3,p+2+n),p=p+2+n
	Q t
KEY(k,attr)	;the global name of key k, its subscripts in zs(1..zn); "" when damaged
	N i,c,e,d,int,t,bad,nm
	S zn=0,bad=0,i=$F(k,$C(0))
	I i<3 Q ""
	S nm=$E(k,1,i-2)
	F  Q:i>$L(k)  D SUB Q:bad
	Q:bad ""
	Q nm
SUB	;one subscript at i into zs(zn+1)
	S c=$A(k,i)
	I attr#2 S e=$F(k,$C(0),i) S:'e bad=1 Q:bad  S zn=zn+1,zs(zn)=$E(k,i,e-2),i=e Q
	I c=0 S zn=zn+1,zs(zn)="",i=i+1 Q
	I c=255 S e=$F(k,$C(0),i+1) S:'e bad=1 Q:bad  S zn=zn+1,zs(zn)=$E(k,i+1,e-2),i=e Q
	I c=127 S:$A(k,i+1)'=0 bad=1 Q:bad  S zn=zn+1,zs(zn)=0,i=i+2 Q
	I c>127 S e=$F(k,$C(0),i+1) S:'e bad=1 Q:bad  S d=$E(k,i+1,e-2),int=c-128 S:int>$L(d)!(d'?1.N) bad=1 Q:bad  S zn=zn+1,zs(zn)=$$NUM(d,int),i=e Q
	S int=126-c,e=$F(k,$C(255),i+1) S:'e bad=1 Q:bad  S:$A(k,e)'=0 bad=1 Q:bad
	S d=$TR($E(k,i+1,e-2),"0123456789","9876543210") S:int>$L(d)!(d'?1.N) bad=1 Q:bad
	S zn=zn+1,zs(zn)="-"_$$NUM(d,int),i=e+1
	Q
NUM(d,int)	;the canonic text of digits d with int integer digits
	Q:int=$L(d) d
	Q $E(d,1,int)_"."_$E(d,int+1,$L(d))
TEXT()	;the reference of the record as text
	N j,t
	S t="^"_name Q:'zn t
	S t=t_"(" F j=1:1:zn S t=t_$S(j>1:",",1:"")_$S(zs(j)=+zs(j):zs(j),1:$$QT(zs(j)))
	Q t_")"
QT(s)	;s as a string literal
	N i,t S t=""
	F i=1:1:$L(s) S t=t_$E(s,i) S:$E(s,i)="""" t=t_""""
	Q """"_t_""""
U16(s)	;big-endian 16-bit value
	Q $A(s)*256+$A(s,2)
B4(n)	;n as 4 bytes, big-endian
	Q $C(n\16777216#256,n\65536#256,n\256#256,n#256)
U32(s)	;big-endian 32-bit value
	Q $A(s)*16777216+($A(s,2)*65536)+($A(s,3)*256)+$A(s,4)
