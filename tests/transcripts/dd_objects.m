;; volume: 2048
ZL
DDT ;data-dictionary objects: helpers of the transcript
TRY(c) N e S e="ok" D RUN(c) W " ",e,! Q
RUN(c) N $ES,$ET S $ET="Q:$ES&$Q """"  Q:$ES  S e=$$ERR^DDT(),$EC=""""" W c," -> " X c Q
ERR() N n S n=$P($ZE,":",6)+2147175352 Q $P($ZE,">")_">"_$S(n>3000&(n<3030):n,1:$P($ZE,":",4,6))
DEFINE D DB^%ddIFf("SHOP","The shop"),DB^%ddIFf("ARCHIVE","Nothing yet")
 D TABLE^%ddIFf("SHOP","CITY"),FIELD^%ddIFf("SHOP","CITY","CODE","text","","City code"),FIELD^%ddIFf("SHOP","CITY","NAME","text")
 D KEY^%ddIFf("SHOP","CITY","CODE","CODE"),KEY^%ddIFf("SHOP","CITY","BYNAME","NAME")
 D TABLE^%ddIFf("SHOP","LINE",1),FIELD^%ddIFf("SHOP","LINE","ITEM","text"),FIELD^%ddIFf("SHOP","LINE","QTY","number"),KEY^%ddIFf("SHOP","LINE","ITEM","ITEM")
 D TABLE^%ddIFf("SHOP","CUST"),FIELD^%ddIFf("SHOP","CUST","ID","number","","Customer number"),FIELD^%ddIFf("SHOP","CUST","NAME","text")
 D FIELD^%ddIFf("SHOP","CUST","CITY","text","single","Home city","SHOP.CITY"),FIELD^%ddIFf("SHOP","CUST","TOWN","text","","Town by name","SHOP.CITY","BYNAME")
 D FIELD^%ddIFf("SHOP","CUST","PHONE","text","multiple","Phone numbers")
 D KEY^%ddIFf("SHOP","CUST","ID","ID"),KEY^%ddIFf("SHOP","CUST","BYNAME","NAME"),SUB^%ddIFf("SHOP","CUST","LINES","SHOP.LINE","Order lines")
 Q
WALK(S) N D,T,i,j,k W "databases: ",S.Databases.Count,!
 F i=1:1:S.Databases.Count S D=S.Databases.Item(i) W D.name,": ",D.Tables.Count," tables",! F j=1:1:D.Tables.Count S T=D.Tables.Item(j) D TABLE(T)
 Q
TABLE(T) N i,F,K,B W " ",T.name," typed ",T.IsTyped,!
 F i=1:1:T.Fields.Count S F=T.Fields.Item(i) W "  field ",F.Index," ",F.name," ",F.Type," ",F.TypeInfo," [",F.Description,"]",!
 F i=1:1:T.Keys.Count S K=T.Keys.Item(i) W "  key ",K.Index," ",K.name," ",K.Expr,!
 F i=1:1:T.Subtables.Count S B=T.Subtables.Item(i) W "  subtable ",B.name," [",B.Description,"] ",B.Table.name,!
 Q
ALL(R,K) N s S s="" D:$D(K) R.MoveFirst(K) D:'$D(K) R.MoveFirst() F  Q:R.Eof  S s=s_" "_R.Key() D:$D(K) R.MoveNext(K) D:'$D(K) R.MoveNext()
 Q s
SHOW(R) N i,p S p="" F i=1:1:R.MCount("PHONE") S p=p_$S(i>1:",",1:"")_R.MFields("PHONE",i)
 W R.Key(),": ",R.Fields("NAME")," ",R.Fields("CITY")," ",R.Fields("TOWN")," [",p,"]",! Q

ZS DDT
D DEFINE^DDT
S M=$ZVKOBJECTS.mao,S=M.Session(),S2=M.Session("mgr","sys") W "same session: ",$OBJREFERENCE(S)=$OBJREFERENCE(S2)," description [",S.Description,"]",!
D WALK^DDT(S)
S T=S.Databases.Item("SHOP").Tables.Item("CITY"),C=T.OpenRecordSet() W "cities: bof ",C.Bof," eof ",C.Eof,!
D C.AddNew() S C.Fields("CODE")="BOS",C.Fields("NAME")="Boston" D C.Update() W "added ",C.Key()," ",C.Key("BYNAME"),!
D C.AddNew() S C.Fields("CODE")="NYC",C.Fields("NAME")="New York" D C.Update() D C.AddNew() S C.Fields("CODE")="ALB",C.Fields("NAME")="York" D C.Update()
W "by code:",$$ALL^DDT(C)," by name:",$$ALL^DDT(C,"BYNAME"),!
S R=S.Databases.Item("SHOP").Tables.Item("CUST").OpenRecordSet() W "customers: bof ",R.Bof," eof ",R.Eof,!
D R.AddNew() S R.Fields("NAME")="Ann",R.Fields("CITY")="BOS",R.Fields("TOWN")="York",R.MFields("PHONE",1)="555-1",R.MFields("PHONE",2)="555-2" D R.Update() D SHOW^DDT(R)
D R.AddNew() S R.Fields("NAME")="Bob",R.Fields("CITY")="NYC" D R.Update() D R.AddNew() S R.Fields("NAME")="Al" D R.Update() D SHOW^DDT(R)
W "by number:",$$ALL^DDT(R)," by name:",$$ALL^DDT(R,"BYNAME"),!
D R.MoveLast() W "last ",R.Key() D R.MovePrev() W " prev ",R.Key() D R.MoveLast("BYNAME") W " last by name ",R.Key() D R.MovePrev("BYNAME") W " prev ",R.Key(),!
W "move to 2: ",R.MoveTo(2)," ",R.Key()," to Al: ",R.MoveTo("Al","BYNAME")," ",R.Key()," to 9: ",R.MoveTo(9)," ",R.Key(),!
W "exists 1: ",R.Exists(1)," Zed: ",R.Exists("Zed","BYNAME")," still on ",R.Key(),!
D R.MoveAfter(1) W "after 1: ",R.Key() D R.MoveBefore("Bob","BYNAME") W " before Bob: ",R.Key() D R.MoveAfter("Bob","BYNAME") W " after Bob: eof ",R.Eof,!
D R.MoveTo(1) D R.Edit() S R.Fields("NAME")="Anna",R.MFields("PHONE",3)="555-3" D R.MDelete("PHONE",1) D R.Update() D SHOW^DDT(R)
D R.Edit() S R.Fields("NAME")="Zoe" D R.Cancel() D SHOW^DDT(R)
S L=R.OpenRecordSet("LINES") W "lines of 1: bof ",L.Bof," eof ",L.Eof,!
D L.AddNew() S L.Fields("ITEM")="pen",L.Fields("QTY")=2 D L.Update() D L.AddNew() S L.Fields("ITEM")="ink",L.Fields("QTY")=5 D L.Update()
W "lines:",$$ALL^DDT(L)," qty of pen: " D L.MoveTo("pen") W L.Fields("QTY"),!
D R.MoveNext() W "on ",R.Key()," lines: bof ",L.Bof," eof ",L.Eof," back on 1: " D R.MovePrev() W L.Bof," ",L.Eof,$$ALL^DDT(L),!
D R.Delete() W "deleted 1, now on ",R.Key()," records:",$$ALL^DDT(R)," lines stored: ",$D(^%ddD("SHOP.CUST"_$C(1)_1_$C(1)_"LINES")),!
D R.MoveFirst() W "lines of ",R.Key(),": ",L.Bof," ",L.Eof,!
W "indexes: " S x="" F  S x=$O(^%ddX("SHOP.CUST","BYNAME",x)) Q:x=""  W x," "
W !
F c="W M.Session(""MGR"",""NOP"")","W M.Session(""MGRX"",""SYS"")","W M.Session(""MGR"")","W S.Databases.Item(3)","W S.Databases.Item(""NOPE"")","W S.Databases.Item(0)" D TRY^DDT(c)
F c="W T.Keys.Item(""NOPE"")","W T.Fields.Item(9)","W S.Databases.Item(""SHOP"").Tables.Item(""LINE"").OpenRecordSet()","D R.MoveTo("""")","D R.MoveAfter("""",""BYNAME"")","D R.MoveTo(1,""NOKEY"")" D TRY^DDT(c)
F c="S R.Fields(""NAME"")=1","W R.Fields(""NOPE"")","D R.MClear(""PHONE"")","W R.MFields(""NOPE"",1)","W R.MCount(""NAME"")","W R.MFields(""NAME"",0)","W R.MFields(""PHONE"",0)" D TRY^DDT(c)
D R.Edit() F c="D R.MClear(""NOPE"")","D R.MDelete(""NOPE"",1)","D R.MDelete(""PHONE"",9)","D R.MClear(""NAME"")","S R.Fields(""CITY"")=""XXX""","S R.Fields(""CITY"")=""A""_$C(9)","S R.Fields(""TOWN"")=""BOS""","S R.MFields(""PHONE"",5)=1","D R.MoveNext()","D R.AddNew()","D R.Delete()","W R.Exists(3)" D TRY^DDT(c)
D R.Cancel(),R.AddNew() F c="W R.Bof","W R.Key()","D R.Edit()","W R.Fields(""NAME"")" D TRY^DDT(c)
D R.Cancel(),R.MoveLast(),R.MoveNext() F c="D R.MoveNext()","W R.Fields(""NAME"")","D R.Edit()","D R.Delete()","D R.Update()" D TRY^DDT(c)
D R.MoveFirst() S L=R.OpenRecordSet("LINES") D L.AddNew() F c="D R.MoveNext()","D R.AddNew()","D R.Delete()","W R.OpenRecordSet(""NOPE"")" D TRY^DDT(c)
D R.Cancel() W "cancelled: lines bof ",L.Bof,!
S C2=$ZVKOBJECTS.mao.Session().Databases.Item("SHOP").Tables.Item("CUST").OpenRecordSet() D R.MoveFirst(),R.Edit(),C2.MoveFirst(),C2.Delete() W "deleted under an edit: " D TRY^DDT("D R.Update()")
W "description: ",S.Description," uci: ",$ZUCI(0)," ecode: [",$EC,"]",!
D TABLE^%ddIFf("ARCHIVE","OLD") W "defined since: ",S.Databases.Item("ARCHIVE").Tables.Count," still open: ",R.Key(),!
ZL
DDH ;handles that the routine never gave, values that fail the checks
TRY(c) N e S e="ok" D RUN(c) W " ",e,! Q
RUN(c) N $ES,$ET S $ET="Q:$ES&$Q """"  Q:$ES  S e=$P($ZE,"">"")_"">"",$EC=""""" W c," -> " X c Q
COUNT() N n,s,k S n=0,s="" F  S s=$O(^%ddD(s)) Q:s=""  S k="" F  S k=$O(^%ddD(s,k)) Q:k=""  S n=n+1
 Q n_"/"_$D(^%ddX)

ZS DDH
S F=$$GTbFHan^%ddIFf("SHOP","CUST"),D=$$GTbDHan^%ddIFf("SHOP","CUST"),K=$$GTbKHan^%ddIFf("SHOP","CUST") W "records: ",$$COUNT^DDH(),!
F c="W $$GTbRHan^%ddIFf(""D:SHOP.NOPE"",1)","W $$GTbRHan^%ddIFf(""X:SHOP.CUST"",1)","W $$GTbRHan^%ddIFf(D,99)","W $$GRecFV^%ddIFf(""R:SHOP.CUST""_$C(2)_99,""NAME"")","W $$GetNF^%ddIFf(""F:SHOP"")","W $$IsEmpty^%ddIFf(""D:SHOP.LINE"")","W $$GFPKV^%ddIFf(""D:SHOP.CUST""_$C(1)_77_$C(1)_""LINES"")" D TRY^DDH(c)
F c="W $$GRecFV^%ddIFf($$GTbRHan^%ddIFf(D,3),""PHONE"")","W $$GTSuDHan^%ddIFf($$GTbRHan^%ddIFf(D,3),""NAME"")","D PRecFV^%ddIFf(""U:999"",""NAME"",1)" D TRY^DDH(c)
S U=$$GuHan^%ddIFf(3) D PRecFV^%ddIFf(U,"NAME","Forged"),PRecFV^%ddIFf(U,"CITY","ZZZ") D TRY^DDH("D UpdOld^%ddIFf(F,D,K,U)")
S U=$$GuHan^%ddIFf(3) D PRecFV^%ddIFf(U,"NAME","Forged"),PRecFV^%ddIFf(U,"ID",7) D TRY^DDH("D UpdOld^%ddIFf(F,D,K,U)")
S U=$$GuHan^%ddIFf("") D PRecFV^%ddIFf(U,"ID",3) D TRY^DDH("W $$UpdNew^%ddIFf(F,D,K,U)")
S U=$$GuHan^%ddIFf("") D PRecFV^%ddIFf(U,"ID","a"_$C(1)) D TRY^DDH("W $$UpdNew^%ddIFf(F,D,K,U)")
S U=$$GuHan^%ddIFf("") D PRecFV^%ddIFf(U,"PHONE",1) D TRY^DDH("W $$UpdNew^%ddIFf(F,D,K,U)")
S U=$$GuHan^%ddIFf("") D PRecFV^%ddIFf(U,"NAME","x") D TRY^DDH("W $$UpdNew^%ddIFf($$GTbFHan^%ddIFf(""SHOP"",""CITY""),D,K,U)")
S U=$$GuHan^%ddIFf(3) D TRY^DDH("D DelRec^%ddIFf(F,""R:SHOP.CITY""_$C(2)_""BOS"",K)")
W "records: ",$$COUNT^DDH()," Al: ",^%ddD("SHOP.CUST",3,"NAME")," ",$D(^%ddD("SHOP.CUST",3,"CITY")),!
F c="D DB^%ddIFf(""1X"")","D TABLE^%ddIFf(""NODB"",""T"")","D TABLE^%ddIFf(""SHOP"",""CUST"")","D FIELD^%ddIFf(""SHOP"",""CUST"",""X"",""text"",""list"")","D FIELD^%ddIFf(""SHOP"",""CUST"",""Y"",""text"","""","""",""SHOP.LINE"")","D KEY^%ddIFf(""SHOP"",""CUST"",""K2"",""PHONE"")","D SUB^%ddIFf(""SHOP"",""CUST"",""S2"",""SHOP.NONE"")" D TRY^DDH(c)
