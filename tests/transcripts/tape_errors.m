;; The tape devices' errors: bad parameters, direction conflicts, a record
;; too long, reading past the end with and without an error trap, the tape
;; mark met by READ with T, and a write-protected image.  No error loses
;; the tape or ends the process.
ZL
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

;; OPEN and USE parameters.
D TRY("O 47:(""SQ"")"),TRY("O 47:(""F"":0:100)"),TRY("O 47:(""F"":30:100)"),TRY("O 47:(""S"":0:0)")
D TRY("O 47:(""S"":0:40000)"),TRY("O 47:(""S"":32761)"),TRY("O 47:(""S"":0:10::7)"),TRY("O 47:(""B"")")
D TRY("O 47:(""LF"":80:800) U 47:""F"""),TRY("U 47:(""NRT"":::""X"")"),TRY("U 47:(::0)"),TRY("U 47 W *17")
C 47
;; Direction and mode conflicts.
D TRY("O 47:(""S"") U 47 W ""abc"" R x"),TRY("U 47 W *6"),TRY("U 47 W *7"),TRY("U 47 W *4") C 47
D TRY("O 47:(""SR"") U 47 W ""abc"""),TRY("U 47 W *8"),TRY("U 47 W *13"),TRY("U 47 W *5 R *x W *3") C 47
;; A variable record must fit a block with its header.
D TRY("O 47:(""V"":0:16) U 47 W $J("""",12)"),TRY("U 47 W $J("""",13)") C 47
;; Without an error trap: an empty tape gives an empty READ, $ZA 53 (load
;; point, no data, online, ready), $ZC -1.
O 48:("S":0:16) U 48 R x S s=$ZA_" "_$ZB_" "_$ZC U 0 W "[",x,"] ",s,! C 48
;; A written file: its tape mark ends the data; with a trap it is <MTERR>.
O 48:("S":0:16) U 48 W "data",! C 48
D TRY("O 48:(""S"":0:16) U 48 W *5 R x,y")
U 48 S s=$ZA_" "_$ZC U 0 W s,! C 48
;; With T the mark is no error: the READ is empty and $ZC is -1.
D TRY("O 48:(""ST"":0:16) U 48 W *5 R x,y S s=$ZC U 0 W x,""|"",y,""|"",s,!")
C 48
;; A write-protected image: the refused block is <MTERR> with status 0x800,
;; with an error trap and without one (the data was not written); $ZA and
;; $ZC still tell why.
O 51:("TAPE2.img":"W") U 51 W "ZVKTAPER" C 51
D TRY("O 49:(""S"":0:16) U 49 W ""abc"",*3 S s=$ZA_"" ""_$ZC U 0 W s,!")
U 49 S s=$ZA_" "_$ZC U 0 W s,!
;; CLOSE cannot write the trailer either: it closes the drive and says so.
D TRY("C 49")
O 49:("S":0:16) U 49 W "x",*3
U 0 W "after",!
D TRY("C 49")
;; A volume identifier longer than its 6-character VOL1 field is refused
;; by OPEN and USE; one of 6 is kept.
D TRY("O 47:(""L"":::::::""VOLUMEIDENTIFIERLONG"")"),TRY("O 47:(""L"":::::::""VOLUME7"")")
D TRY("O 47:(""L"":::::::""VOLUM6"")"),TRY("U 47:(:::::::""VOLUME7"")") C 47
;; A file that is not a tape image is refused and kept.
O 51:("TAPE3.img":"W") U 51 W "text" C 51
D TRY("O 50")
O 51:("TAPE3.img":"R") U 51 R x C 51 W x,!
;; A damaged image: the READ is <MTERR> with status 0x4000 (other), with
;; an error trap and without one.
O 51:("TAPE3.img":"W") U 51 W "ZVKTAPEW",$C(9,0,0,0),"abc" C 51
O 50 U 50 R x S s=$ZA_" "_$ZC U 0 W "[",x,"] ",s,! C 50
D TRY("O 50 U 50 W *5 R x")
C 50
;; A line longer than READ's room is <STKOV>; a variable-format READ of a
;; stream tape finds no record length: status 0x100 (with 0x30), flag 1.
O 47:("S":0:1024) U 47 W *5 W $J("",5000),!,"hello" C 47
D TRY("O 47:(""S"":0:1024) U 47 W *5 R x")
O 47:("V":0:1024) U 47 W *5 R x S s=$ZA_" "_$ZC U 0 W "[",x,"] ",s,! C 47

;; Mode C: no block moves; each block read or write only sets $ZC to 1.
O 47:("SC":0:16) U 47 W *5 W $J("",20) S s=$ZC W *5 R x S t=$ZC C 47 W s,"|",x,"|",t,!
