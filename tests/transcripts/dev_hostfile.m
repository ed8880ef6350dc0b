;; The sequential host-file devices 51-54: modes, records, terminators,
;; positioning, the status values $ZA (count), $ZB (position or host error)
;; and $ZC (0 done, -1 end of file, 1 error), and the errors.
ZL
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q
DUMP(f) N o,c S o="" O 54:(f:"R") U 54 F  R *c Q:$ZC  S o=o_c_"."
 C 54 U 0 W f,": ",o,! Q
LINES(f,o) N x,s S s="" O 54:(f:"R":::$G(o)) U 54 F  R x S s=s_"["_x_"]"_$ZC Q:$ZC
 S x=$X_","_$Y C 54 U 0 W f,": ",s," ",x,! Q

;; Text records: CR LF after each line, $X/$Y follow the data.
O 51:("a.txt":"W") U 51 W "x",!,"y" S x=$X_","_$Y_" "_$ZA_" "_$ZB_" "_$ZC C 51 W x,!
D DUMP("a.txt"),LINES("a.txt")
;; The OPEN's sixth parameter names another terminator: with $C(10) lines
;; end in a line feed alone, written and read.
O 51:("n.txt":"W"::::$C(10)) U 51 W "x",!,"y",! C 51 D DUMP("n.txt")
O 51:("n.txt":"R"::::$C(10)) U 51 R a,b C 51 W a,"|",b,!
;; Each direct-mode line starts on the principal device: the USE of one
;; line does not carry over to the next.
O 51:("d.txt":"W") U 51 W "one",!
W $IO,!
U 51 W "two",! C 51 D DUMP("d.txt")
;; Variable-length records: a four-digit length (with itself) before each.
O 51:("v.txt":"W":::"V") U 51 W "abc",!,"de" C 51 D DUMP("v.txt"),LINES("v.txt","V")
;; A terminator of three characters: a part of it is data.
O 51:("t.txt":"W":::"":"XYZ") U 51 W "abXYcdXYZefX" C 51 D DUMP("t.txt")
O 51:("t.txt":"R":::"":"XYZ") U 51 R a,b,c C 51 W a,"|",b,"|",c,!
;; Option Z skips NUL bytes; WRITE # writes CR FF; READ #n takes n bytes.
O 51:("z.txt":"W") U 51 W "a",*0,"b",# C 51 D DUMP("z.txt")
O 51:("z.txt":"R":::"Z") U 51 R a S n=$ZA C 51 W $L(a),":",n,!
O 51:("a.txt":"R") U 51 R a#2,b#2 C 51 W a,"|",$A(b),",",$A(b,2),!
;; A missing file: the OPEN succeeds without a file; $ZB has the host error.
O 51:("nosuch.txt":"R") U 51 S a=$ZA_" "_$ZB_" "_$ZC R x U 0 W a," [",x,"]",! C 51
;; Read and write on one file keep the position; positioning by USE.
O 51:("m.txt":"M") U 51 W "12345",! U 51:(::0) R a U 51:(::2) R b U 51:(::-3:2) R c C 51 W a,"|",b,"|",c,!
;; Append writes at the end.
O 51:("m.txt":"A") U 51 W "6" C 51 D LINES("m.txt")
;; Without N an OPEN closes the job's other files on the device; with N
;; they stay open.
O 51:("a.txt":"W") U 51 W "one" O 51:("b.txt":"W") U 51:"a.txt" R x C 51 W x,!
O 51:("a.txt":"W") U 51 W "one" O 51:("b.txt":"WN") U 51:"a.txt" W "two" C 51 D LINES("a.txt")
;; CLOSE of the writing direction keeps a read-write file open for reading.
O 51:("m.txt":"M") C 51:("m.txt":"w") U 51 R x U 0 W x,! C 51
F c="O 51:(""a.txt"":""RQ"")","O 51:(""a.txt"":""R"":::""X"")","O 51:(""a.txt"":""R"":0:3)","O 51:(""a.txt"":""R"":0:-1)","C 51:(""a.txt"":""Q"")","O 51:(""a.txt"":""B"")","U 53" D TRY(c)
F c="O 51:(""a.txt"":""W"") U 51 R x","O 51:(""a.txt"":""R"") U 51 W 1","O 51:(""a.txt"":""R"") U 51 W !","O 51:(""a.txt"":""R"") C 51:(""a.txt"":""R"") U 51 R x" D TRY(c)
C 51 W $IO,!
;; Block mode: WRITE *4 writes the VIEW buffer's page (device 63, held by
;; the job) to the block that parameter 4 names, WRITE *6 reads a block into
;; it; $ZB is the block number, $ZC -1 past the end of the file.  The VIEW
;; device cannot be closed while a file is in block mode.
O 63 V 0:0:"first":5:1 O 52:("blk.bin":"BW"::1) U 52 W *4 S a=$ZA_","_$ZB_","_$ZC U 0 V 0:0:"third":5:1 U 52:(:::3) W *4 S b=$ZB C 52 W a,"|",b,!
O 52:("blk.bin":"B"::1) U 52 W *6 S a=$ZA_","_$ZC U 52:(:::2) W *6 S b=$ZA_","_$ZC U 52:(:::3) W *6 S c=$ZA_","_$ZC U 52:(:::9) W *6 S d=$ZA_","_$ZC U 0 W a,"|",b,"|",c,"|",d,"|",$V(0,0,5,1),!
D TRY("C 63") C 52 C 63 O 63
F c="O 52:(""blk.bin"":""B"") U 52 W *5","O 52:(""blk.bin"":""B"") U 52 W *4","O 52:(""blk.bin"":""B"") U 52 W ""x""","O 52:(""blk.bin"":""B"") U 52 R x","O 52:(""blk.bin"":""B"":0:-1)" D TRY(c)
C 52 C 63
