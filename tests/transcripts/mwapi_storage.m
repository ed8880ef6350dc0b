;; The custom storage from M.  A compound file is written byte by byte
;; as the format lays it out (sectors: 0 the allocation table, 1 the
;; directory, 2 the mini allocation table, 3 the mini stream), holding the
;; stream "State" (a saved control state of 24 bytes) and the empty
;; storage "Sub".
S S=$TR($J("",2560)," ",$C(0)),X="S $E(S,P,P+3)=$C(V#256,V\256#256,V\65536#256,V\16777216#256)",F=$TR($J("",512)," ",$C(255))
S $E(S,1,8)=$C(208,207,17,224,161,177,26,225),$E(S,25,34)=$C(62,0,3,0,254,255,9,0,6,0),$E(S,81,512)=$E(F,1,432),$E(S,513,1024)=F,$E(S,1537,2048)=F
F P=45,49,65 S V=1 X X
F P=57 S V=4096 X X
F P=61 S V=2 X X
F P=69,517,521,525,1537 S V=4294967294 X X
F P=513 S V=4294967293 X X
S $E(S,2049,2072)=$C(1,0,0,0,2,0,3,0,4,5,6,7,8,9,10,11,0,0,0,0)_"DATA",U=4294967295
S E="F i=1:1:$L(N) S $E(S,B+(2*i)-1)=$E(N,i)",E(2)="S $E(S,B+65)=$C(2*$L(N)+2),$E(S,B+67)=$C(T),$E(S,B+68)=$C(1)",E(3)="S P=B+69,V=L X X S P=B+73,V=R X X S P=B+77,V=C X X S P=B+117,V=ST X X S P=B+121,V=SZ X X"
S B=1024,N="Root Entry",T=5,L=U,R=U,C=2,ST=3,SZ=64 X E,E(2),E(3)
S B=1152,N="State",T=2,L=U,R=U,C=U,ST=0,SZ=24 X E,E(2),E(3)
S B=1280,N="Sub",T=1,L=U,R=1,C=U,ST=0,SZ=0 X E,E(2),E(3)
O 51:("m.stg":"W") U 51 F i=1:1:$L(S) W *$A(S,i) I i=$L(S) C 51
W $L(S),!
;; No storage in memory yet: the empty name is not found (2).
W $&MWAPI.OpenCustomStorage(""),$&MWAPI.EnumStorage(),$&MWAPI.IsStream("State"),!
;; The file opens for reading; its elements are listed once each, in the
;; directory's order; only the stream is a stream (its name in any case).
W $&MWAPI.OpenCustomStorageRead("m.stg")," ",$&MWAPI.EnumStorage() F  S N="?" Q:'$&MWAPI.NextEnum(.N)  W " ",N
W " [",N,"]",!
W $&MWAPI.IsStream("State"),$&MWAPI.IsStream("Sub"),$&MWAPI.IsStream("STATE"),$&MWAPI.IsStream("none"),$&MWAPI.IsStream(""),!
;; Read only: nothing is deleted.
W $&MWAPI.DeleteFromStorage("State"),!
;; A copy goes into another compound file that exists, never into the
;; open file itself (held) or a missing one.
W $&MWAPI.CreateCustomStorage("c.stg") D &MWAPI.CloseCustomStorage
W $&MWAPI.OpenCustomStorage("m.stg"),$&MWAPI.CopyStreamToStorage("State","c.stg","Copy"),$&MWAPI.CopyStreamToStorage("Sub","c.stg","Sub2"),$&MWAPI.CopyStreamToStorage("State","m.stg","X"),$&MWAPI.CopyStreamToStorage("State","nofile.stg","X"),$&MWAPI.CopyStreamToStorage("none","c.stg","X"),!
W $&MWAPI.DeleteFromStorage("Sub"),$&MWAPI.DeleteFromStorage("Sub"),$&MWAPI.IsStream("State"),!
;; Opening for reading the file this process has open closes it first.
W $&MWAPI.OpenCustomStorageRead("m.stg"),$&MWAPI.EnumStorage() F  S N="" Q:'$&MWAPI.NextEnum(.N)  W " ",N
W !,$&MWAPI.OpenCustomStorageRead("c.stg"),$&MWAPI.EnumStorage() F  S N="" Q:'$&MWAPI.NextEnum(.N)  W " ",N,":",$&MWAPI.IsStream(N)
W !
;; Error numbers: a missing file 2, a file that is no compound file 3, a
;; missing folder the storage error itself.
O 51:("t.txt":"W") U 51 W "plain text",! C 51
W $&MWAPI.OpenCustomStorage("missing.stg")," ",$&MWAPI.OpenCustomStorageRead("t.txt")," ",$&MWAPI.CreateCustomStorage("nodir/x.stg")," ",$&MWAPI.EnumStorage(),!
;; In memory: made, closed, opened again, for writing or reading.
W $&MWAPI.CreateCustomStorage(""),$&MWAPI.EnumStorage() S N="old" W " ",$&MWAPI.NextEnum(.N),"[",N,"]"
D &MWAPI.CloseCustomStorage W " ",$&MWAPI.EnumStorage()," ",$&MWAPI.OpenCustomStorage(""),$&MWAPI.EnumStorage()," ",$&MWAPI.OpenCustomStorageRead(""),!
D &MWAPI.CloseCustomStorage W $&MWAPI.IsStream("State"),$&MWAPI.DeleteFromStorage("State"),$&MWAPI.CopyStreamToStorage("State","c.stg","Y"),$&MWAPI.EnumStorage(),!
