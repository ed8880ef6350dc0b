%ddIFf	;data dictionary: the M side of the dictionary objects
	;
	; Defining (from M; each change counts up the dictionary's serial):
	;   D DB^%ddIFf(db,desc)            a database
	;   D TABLE^%ddIFf(db,tb,typed)     a table; typed 1: a structure that
	;                                   only serves as a subtable (no
	;                                   records of its own)
	;   D FIELD^%ddIFf(db,tb,fn,type,kind,desc,ref,sel)
	;                                   a field: kind "single" (default) or
	;                                   "multiple" (a list of entries); ref
	;                                   "DB.TB" makes its values references
	;                                   to the records of that table, by
	;                                   its primary key, or by the key sel
	;                                   (a key name or number)
	;   D KEY^%ddIFf(db,tb,kn,fn)       a key over the single field fn; the
	;                                   first key of a table is its
	;                                   primary key
	;   D SUB^%ddIFf(db,tb,sn,ref,desc) a subtable field sn: every record
	;                                   holds records of table ref "DB.TB"
	; Names are a letter or "%" and up to 15 letters and digits.
	;
	; The objects call the other entries as functions (no answer: DO).
	; Handles: "F:" field handle (a table), "D:" data and "K:" key handle
	; (a store of records), "R:" a record, "U:" the job's pending update.
	; Every handle is checked on every call: one that this routine did not
	; give, or whose records have gone, raises <ZHANDLE> and changes
	; nothing.  An update is checked whole before anything is written.
	;
	; Globals: ^%dd the dictionary and its serial, ^%ddD(store,key) the
	; records (single fields as nodes, multiple fields as a count with the
	; entries below), ^%ddX(store,key name,value,primary key) the indexes
	; of the secondary keys, ^%ddU($J) the pending update.  A table's own
	; store is "DB.TB"; the store of a subtable of a record is the
	; parent's store, $C(1), the record's key, $C(1), the subtable field.
	; Errors: <ZHANDLE>, <ZNAME> (a bad name), <ZEXISTS>, <ZNODB>, <ZNOTB>,
	; <ZNOFIELD>, <ZNOKEY>, <ZNOSUB>, <ZKIND> (a field used as the other
	; kind), <ZTYPED>, <ZNOREC>, <ZBADKEY> (an empty key or one with
	; control characters), <ZDUPKEY>, <ZKEYCHG> (an update that changes
	; the primary key), <ZNOREF> (a value not in its reference table),
	; <ZBADVAL> (a reference value with control characters).
	Q
	;
	; ---- defining ----
DB(db,desc)	;define a database (again: a new description)
	D NAME(db) S ^%dd("d",db)=$G(desc) D BUMP Q
TABLE(db,tb,typed)	;define a table
	D NAME(db),NAME(tb) I '$D(^%dd("d",db)) ZT "NODB"
	I $D(^%dd("d",db,"t",tb)) ZT "EXISTS"
	S ^%dd("d",db,"t",tb)=''$G(typed) D BUMP Q
FIELD(db,tb,fn,type,kind,desc,ref,sel)	;define a field
	N t,n,i S t=$$TDEF(db,tb) D NAME(fn)
	I $D(^%dd("d",db,"t",tb,"fn",fn))!$D(^%dd("d",db,"t",tb,"sn",fn)) ZT "EXISTS"
	S kind=$G(kind) S:kind="" kind="single" I kind'="single",kind'="multiple" ZT "KIND"
	S ref=$G(ref),sel=$G(sel) I ref'="" D
	. I '$$TBOK(ref) ZT "NOTB"
	. I ^%dd("d",$P(ref,"."),"t",$P(ref,".",2)) ZT "TYPED"
	. S i=$$RKN("F:"_ref,sel)
	S i=kind_":"_$G(type)_":"_$S(ref'="":"ref",1:"string")_":"_ref_":"_sel
	S n=$O(^%dd("d",db,"t",tb,"f",""),-1)+1
	S ^%dd("d",db,"t",tb,"f",n)=fn,^%dd("d",db,"t",tb,"f",n,"t")=$G(type)
	S ^%dd("d",db,"t",tb,"f",n,"i")=i,^%dd("d",db,"t",tb,"f",n,"d")=$G(desc)
	S ^%dd("d",db,"t",tb,"fn",fn)=n D BUMP Q
KEY(db,tb,kn,fn)	;define a key over a single field; the first is the primary key
	N t,n,f S t=$$TDEF(db,tb) D NAME(kn)
	I $D(^%dd("d",db,"t",tb,"kn",kn)) ZT "EXISTS"
	S f=$$FNUM(t,$G(fn)) I $P(^%dd("d",db,"t",tb,"f",f,"i"),":")'="single" ZT "KIND"
	S n=$O(^%dd("d",db,"t",tb,"k",""),-1)+1
	I n=1,$$HASDATA(t) ZT "DATA"
	S ^%dd("d",db,"t",tb,"k",n)=kn,^%dd("d",db,"t",tb,"k",n,"x")=fn,^%dd("d",db,"t",tb,"kn",kn)=n
	I n>1 D REINDEX(t,kn,fn)
	D BUMP Q
SUB(db,tb,sn,ref,desc)	;define a subtable field
	N t,n S t=$$TDEF(db,tb) D NAME(sn)
	I $D(^%dd("d",db,"t",tb,"sn",sn))!$D(^%dd("d",db,"t",tb,"fn",sn)) ZT "EXISTS"
	I '$$TBOK($G(ref)) ZT "NOTB"
	S n=$O(^%dd("d",db,"t",tb,"s",""),-1)+1
	S ^%dd("d",db,"t",tb,"s",n)=sn,^%dd("d",db,"t",tb,"s",n,"t")=ref
	S ^%dd("d",db,"t",tb,"s",n,"d")=$G(desc),^%dd("d",db,"t",tb,"sn",sn)=n D BUMP Q
NAME(x)	I $G(x)'?1(1A,1"%").15AN ZT "NAME"
	Q
BUMP	S ^%dd("serial")=$G(^%dd("serial"))+1 Q
TDEF(db,tb)	;the table "DB.TB", which must exist
	D NAME(db),NAME(tb) I '$D(^%dd("d",db)) ZT "NODB"
	I '$D(^%dd("d",db,"t",tb)) ZT "NOTB"
	Q db_"."_tb
HASDATA(t)	;whether any store holds records of table t
	N s,x S s="",x=0 F  S s=$O(^%ddD(s)) Q:s=""  I $$STABQ(s)=t,$O(^%ddD(s,""))'="" S x=1 Q
	Q x
REINDEX(t,kn,fn)	;index the records of every store of table t by a new key
	N s,k,v S s="" F  S s=$O(^%ddD(s)) Q:s=""  I $$STABQ(s)=t D
	. S k="" F  S k=$O(^%ddD(s,k)) Q:k=""  S v=$G(^%ddD(s,k,fn)) S:v'="" ^%ddX(s,kn,v,k)=""
	Q
	;
	; ---- handles ----
TBOK(t)	;whether "DB.TB" names a table
	N db,tb S db=$P(t,"."),tb=$P(t,".",2,99) Q:db=""!(tb="")!(tb[".") 0
	Q $D(^%dd("d",db,"t",tb))#2
FHT(fh)	;the table of a field handle
	N t I $E(fh,1,2)'="F:" ZT "HANDLE"
	S t=$E(fh,3,$L(fh)) I '$$TBOK(t) ZT "HANDLE"
	Q t
DHS(dh)	;the store of a data handle
	I $E(dh,1,2)'="D:" ZT "HANDLE"
	Q $$STORE($E(dh,3,$L(dh)))
KHS(kh)	;the store of a key handle
	I $E(kh,1,2)'="K:" ZT "HANDLE"
	Q $$STORE($E(kh,3,$L(kh)))
STORE(s)	I $$STABQ(s)="" ZT "HANDLE"
	Q s
RHS(rh)	;the store of a record handle; k becomes its key
	N s,x I $E(rh,1,2)'="R:" ZT "HANDLE"
	S x=$E(rh,3,$L(rh)),s=$P(x,$C(2)),k=$P(x,$C(2),2,9) I $$STABQ(s)="" ZT "HANDLE"
	I k=""!(k'=$P(x,$C(2),2)) ZT "HANDLE"
	I '$D(^%ddD(s,k)) ZT "NOREC"
	Q s
STABQ(s)	;the table whose records store s holds, or "" when s is no store
	N t,p,i,n,k,sb S t=$P(s,$C(1)),n=$L(s,$C(1)) I '$$TBOK(t)!(n#2=0) Q ""
	I ^%dd("d",$P(t,"."),"t",$P(t,".",2)) Q ""
	S p=t F i=2:2:n-1 S k=$P(s,$C(1),i),sb=$P(s,$C(1),i+1) D  Q:t=""
	. I k=""!(sb="") S t="" Q
	. I '$D(^%ddD(p,k)) S t="" Q
	. S t=$$SUBT(t,sb),p=p_$C(1)_k_$C(1)_sb
	Q t
SUBT(t,sb)	;the table of subtable field sb of table t, or ""
	N n S n=$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),"sn",sb)) Q:n="" ""
	Q ^%dd("d",$P(t,"."),"t",$P(t,".",2),"s",n,"t")
FNUM(t,f)	;the number of field f of table t
	N n I $G(f)="" ZT "NOFIELD"
	S n=$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),"fn",f)) I n="" ZT "NOFIELD"
	Q n
FD(t,f,x)	Q ^%dd("d",$P(t,"."),"t",$P(t,".",2),"f",$$FNUM(t,f),x)
KNUM(t,kn)	;the number of key kn of table t
	N n I $G(kn)="" ZT "NOKEY"
	S n=$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),"kn",kn)) I n="" ZT "NOKEY"
	Q n
SNUM(t,sn)	N n I $G(sn)="" ZT "NOSUB"
	S n=$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),"sn",sn)) I n="" ZT "NOSUB"
	Q n
NTH(t,x,i)	;name i (from 1) of the fields ("f"), keys ("k") or subtables ("s")
	N v S v=$S(i?1.N:$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),x,+i)),1:"")
	I v="" ZT $S(x="f":"NOFIELD",x="k":"NOKEY",1:"NOSUB")
	Q v
CNT(t,x)	Q +$O(^%dd("d",$P(t,"."),"t",$P(t,".",2),x,""),-1)
	;
	; ---- the dictionary ----
GDDSer()	Q +$G(^%dd("serial"))
DBNScn(p)	S:p="0" p="" Q $O(^%dd("d",p))
TBNScn(db,p)	I $S($G(db)="":1,1:'$D(^%dd("d",db))) ZT "NODB"
	S:p="0" p="" Q $O(^%dd("d",db,"t",p))
GTbFHan(db,tb)	Q "F:"_$$TDEF(db,tb)
IsTbTypd(fh)	N t S t=$$FHT(fh) Q ^%dd("d",$P(t,"."),"t",$P(t,".",2))
GTbDHan(db,tb)	N t S t=$$TDEF(db,tb) I ^%dd("d",db,"t",tb) ZT "TYPED"
	Q "D:"_t
GTbKHan(db,tb)	N t S t=$$TDEF(db,tb) I ^%dd("d",db,"t",tb) ZT "TYPED"
	Q "K:"_t
GetNF(fh)	Q $$CNT($$FHT(fh),"f")
GTbFnm(fh,i)	Q $$NTH($$FHT(fh),"f",i)
GTbFdsc(fh,f)	Q $$FD($$FHT(fh),f,"d")
GTbFty(fh,f)	Q $$FD($$FHT(fh),f,"t")
GTbFtyr(fh,f)	Q $$FD($$FHT(fh),f,"i")
GetNS(fh)	Q $$CNT($$FHT(fh),"s")
GTbSnm(fh,i)	Q $$NTH($$FHT(fh),"s",i)
GTbSdsc(fh,sn)	N t S t=$$FHT(fh) Q ^%dd("d",$P(t,"."),"t",$P(t,".",2),"s",$$SNUM(t,sn),"d")
GTbStab(fh,sn)	N t S t=$$FHT(fh) Q ^%dd("d",$P(t,"."),"t",$P(t,".",2),"s",$$SNUM(t,sn),"t")
GetNK(fh)	Q $$CNT($$FHT(fh),"k")
GTbKnm(fh,i)	Q $$NTH($$FHT(fh),"k",i)
GTbKex(fh,kn)	N t S t=$$FHT(fh) Q ^%dd("d",$P(t,"."),"t",$P(t,".",2),"k",$$KNUM(t,kn),"x")
GetRKN(fh,x)	Q $$RKN(fh,x)
RKN(fh,x)	;the key a selector names: "" for the primary key
	N t,n S t=$$FHT(fh) Q:$G(x)="" ""
	I x?1.N S n=x,x=$$NTH(t,"k",n)
	E  S n=$$KNUM(t,x)
	Q $S(n=1:"",1:x)
	;
	; ---- records ----
GTbRHan(dh,k)	N s S s=$$DHS(dh) D KEYCHK(k) I '$D(^%ddD(s,k)) ZT "NOREC"
	Q "R:"_s_$C(2)_k
GTSuDHan(rh,sn)	N s,k,t S s=$$RHS(rh),t=$$STABQ(s) I $$SNUM(t,sn)
	Q "D:"_s_$C(1)_k_$C(1)_sn
GTSuKHan(kh,k,sn)	N s,t S s=$$KHS(kh),t=$$STABQ(s) I $$SNUM(t,sn)
	D KEYCHK(k) I '$D(^%ddD(s,k)) ZT "NOREC"
	Q "K:"_s_$C(1)_k_$C(1)_sn
IsEmpty(dh)	Q $O(^%ddD($$DHS(dh),""))=""
PExists(dh,k)	N s S s=$$DHS(dh) Q:$G(k)="" 0  Q $D(^%ddD(s,k))>0
GFPKV(dh)	Q $O(^%ddD($$DHS(dh),""))
GLPKV(dh)	Q $O(^%ddD($$DHS(dh),""),-1)
GNPKV(dh,k)	Q $O(^%ddD($$DHS(dh),k))
GPPKV(dh,k)	Q $O(^%ddD($$DHS(dh),k),-1)
	;
	; ---- secondary keys: kn names a key of the store's table ----
SKS(kh,kn)	N s S s=$$KHS(kh) I $$KNUM($$STABQ(s),kn)
	Q s
GFSKPK(kh,kn,v)	N s S s=$$SKS(kh,kn) Q:$G(v)="" ""  Q $O(^%ddX(s,kn,v,""))
GLSKPK(kh,kn,v)	N s S s=$$SKS(kh,kn) Q:$G(v)="" ""  Q $O(^%ddX(s,kn,v,""),-1)
GFSKPV(kh,kn)	N s,v S s=$$SKS(kh,kn),v=$O(^%ddX(s,kn,"")) Q:v="" ""  Q $O(^%ddX(s,kn,v,""))
GLSKPV(kh,kn)	N s,v S s=$$SKS(kh,kn),v=$O(^%ddX(s,kn,""),-1) Q:v="" ""  Q $O(^%ddX(s,kn,v,""),-1)
GNSKPV(kh,kn,v,k)	N s,p S s=$$SKS(kh,kn) Q:$G(v)="" $$GFSKPV(kh,kn)
	S p=$O(^%ddX(s,kn,v,k)) Q:p'="" p
	S v=$O(^%ddX(s,kn,v)) Q:v="" ""  Q $O(^%ddX(s,kn,v,""))
GPSKPV(kh,kn,v,k)	N s,p S s=$$SKS(kh,kn) Q:$G(v)="" $$GLSKPV(kh,kn)
	S p=$O(^%ddX(s,kn,v,k),-1) Q:p'="" p
	S v=$O(^%ddX(s,kn,v),-1) Q:v="" ""  Q $O(^%ddX(s,kn,v,""),-1)
GASK(kh,kn,v)	N s S s=$$SKS(kh,kn) Q $O(^%ddX(s,kn,v))
GBSK(kh,kn,v)	N s S s=$$SKS(kh,kn) Q $O(^%ddX(s,kn,v),-1)
	;
	; ---- field values ----
GRecKV(fh,kn,rh)	N s,k,t,n S t=$$FHT(fh),s=$$RHS(rh) I $$STABQ(s)'=t ZT "HANDLE"
	S n=$$KNUM(t,kn) Q:n=1 k
	Q $G(^%ddD(s,k,^%dd("d",$P(t,"."),"t",$P(t,".",2),"k",n,"x")))
GRecFV(rh,f)	N s,k S s=$$RHS(rh) I $P($$FD($$STABQ(s),f,"i"),":")'="single" ZT "KIND"
	Q $G(^%ddD(s,k,f))
GRecFNE(rh,f)	N s,k S s=$$RHS(rh) I $P($$FD($$STABQ(s),f,"i"),":")'="multiple" ZT "KIND"
	Q +$G(^%ddD(s,k,f))
GRecFE(rh,f,j)	N s,k S s=$$RHS(rh) I $P($$FD($$STABQ(s),f,"i"),":")'="multiple" ZT "KIND"
	I $G(j)'?1.N!'$D(^%ddD(s,k,f,+j)) ZT "NOFIELD"
	Q ^%ddD(s,k,f,+j)
	;
	; ---- updates: gathered in ^%ddU($J), checked and written by UpdOld and UpdNew ----
GuHan(k)	N n S n=$G(^%ddU($J))+1 K ^%ddU($J) S ^%ddU($J)=n,^%ddU($J,"k")=$G(k)
	Q "U:"_n
UHCHK(uh)	I $G(uh)=""!($G(uh)'=("U:"_$G(^%ddU($J)))) ZT "HANDLE"
	Q
PRecFV(uh,f,v)	D UHCHK(uh) I $G(f)="" ZT "NOFIELD"
	S ^%ddU($J,"v",f)=v Q
ClrMult(uh,f)	D UHCHK(uh) I $G(f)="" ZT "NOFIELD"
	K ^%ddU($J,"m",f) S ^%ddU($J,"m",f)=0 Q
PRecFE(uh,f,j,v)	D UHCHK(uh) I $G(f)=""!'$D(^%ddU($J,"m",f)) ZT "NOFIELD"
	I $G(j)'?1.N!(j'=(^%ddU($J,"m",f)+1)) ZT "NOFIELD"
	S ^%ddU($J,"m",f,j)=v,^%ddU($J,"m",f)=j Q
UpdNew(fh,dh,kh,uh)	Q $$UPD(fh,dh,kh,uh,1)
UpdOld(fh,dh,kh,uh)	I $$UPD(fh,dh,kh,uh,0)
	Q
UPD(fh,dh,kh,uh,new)	;check the whole update, then write it; the record's key
	N s,t,k,pf,f,v,j,old
	S t=$$FHT(fh),s=$$DHS(dh) I $$STABQ(s)'=t!($$KHS(kh)'=s) ZT "HANDLE"
	D UHCHK(uh)
	S f="" F  S f=$O(^%ddU($J,"v",f)) Q:f=""  D VCHK(t,f,"single",^%ddU($J,"v",f))
	S f="" F  S f=$O(^%ddU($J,"m",f)) Q:f=""  D
	. S j=0 I $P($$FD(t,f,"i"),":")'="multiple" ZT "KIND"
	. F  S j=$O(^%ddU($J,"m",f,j)) Q:j=""  D VCHK(t,f,"multiple",^%ddU($J,"m",f,j))
	S pf=$G(^%dd("d",$P(t,"."),"t",$P(t,".",2),"k",1,"x")),k=$S(pf="":"",1:$G(^%ddU($J,"v",pf)))
	I new D
	. I k="" S k=$$NEXTNUM(s)
	. D KEYCHK(k) I $D(^%ddD(s,k)) ZT "DUPKEY"
	I 'new D
	. S old=$G(^%ddU($J,"k")) I old=""!'$D(^%ddD(s,$S(old="":0,1:old))) ZT "NOREC"
	. I k'="",k'=old ZT "KEYCHG"
	. S k=old
	I pf'="" S ^%ddU($J,"v",pf)=k
	; checked: now the writes
	D INDEX(s,t,k,0)
	S ^%ddD(s,k)=""
	S f="" F  S f=$O(^%ddU($J,"v",f)) Q:f=""  S v=^%ddU($J,"v",f) K ^%ddD(s,k,f) S:v'="" ^%ddD(s,k,f)=v
	S f="" F  S f=$O(^%ddU($J,"m",f)) Q:f=""  K ^%ddD(s,k,f) M ^%ddD(s,k,f)=^%ddU($J,"m",f) I '^%ddD(s,k,f) K ^%ddD(s,k,f)
	D INDEX(s,t,k,1)
	K ^%ddU($J)
	Q k
VCHK(t,f,kind,v)	;a value of field f must fit its kind and pass its check
	N i,r,x S i=$$FD(t,f,"i") I $P(i,":")'=kind ZT "KIND"
	Q:$P(i,":",3)'="ref"!(v="")
	I v?.E1C.E ZT "BADVAL"
	S r=$P(i,":",4),x=$$RKN("F:"_r,$P(i,":",5))
	I x="" ZT:'$D(^%ddD(r,v)) "NOREF" Q
	I $O(^%ddX(r,x,v,""))="" ZT "NOREF"
	Q
KEYCHK(k)	I $G(k)=""!($G(k)?.E1C.E)!($L($G(k))>100) ZT "BADKEY"
	Q
NEXTNUM(s)	;a free numeric key for a new record
	N k S k=$G(^%ddD(s))+1 F  Q:'$D(^%ddD(s,k))  S k=k+1
	S ^%ddD(s)=k Q k
INDEX(s,t,k,set)	;remove (set 0) or make (set 1) the record's entries in its secondary keys
	N n,kn,f,v S n=1 F  S n=$O(^%dd("d",$P(t,"."),"t",$P(t,".",2),"k",n)) Q:n=""  D
	. S kn=^%dd("d",$P(t,"."),"t",$P(t,".",2),"k",n),f=^(n,"x"),v=$G(^%ddD(s,k,f)) Q:v=""
	. I set S ^%ddX(s,kn,v,k)=""
	. E  K ^%ddX(s,kn,v,k)
	Q
DelRec(fh,rh,kh)	;delete a record with its subtables' records; the key after it
	N s,k,t,p,x S t=$$FHT(fh),s=$$RHS(rh) I $$STABQ(s)'=t!($$KHS(kh)'=s) ZT "HANDLE"
	S p=s_$C(1)_k_$C(1),x=p
	F  S x=$O(^%ddD(x)) Q:x=""!($E(x,1,$L(p))'=p)  K ^%ddD(x),^%ddX(x)
	D INDEX(s,t,k,0) K ^%ddD(s,k)
	Q $O(^%ddD(s,k))
