;; Host files that cannot be opened or written: an OPEN with a time-out
;; never claims success, a failed write is an M error (the data is not lost
;; silently), and binary bytes travel unchanged.
ZL
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

;; $TEST: untouched without a time-out, 0 when the file cannot be opened,
;; 1 when it can; the status tells why ($ZC 1, $ZB the host error 3).
I 1 O 51:("no/such/dir/x.txt":"W") U 51 S z=$ZC_","_$ZB U 0 W $T," ",z,! C 51
I 1 O 51:("no/such/dir/x.txt":"W"):2 U 51 S z=$ZC_","_$ZB U 0 W $T," ",z,! C 51
O 51:("ok.txt":"W") W $T,! C 51
O 51:("ok.txt":"W"):2 W $T,! C 51
;; A write the host refuses: at CLOSE for buffered output, at the WRITE
;; when the buffer fills; $ZA/$ZB tell the failure afterwards.
F c="O 51:(""/dev/full"":""W"") U 51 W ""x"" C 51","O 51:(""/dev/full"":""W"") U 51 W $J("""",3000)" D TRY(c)
W $IO,! D TRY("C 51")
;; An OPEN that ends the job's other files first reports their lost output.
O 51:("/dev/full":"W") U 51 W "z" U 0 D TRY("O 51:(""ok.txt"":""W"")")
;; NUL, CR and LF alone are data: only CR LF ends a record.
O 52:("bin.txt":"W") U 52 W "a",*0,"b",*13,"c",*10,"d",!,"e" C 52
O 52:("bin.txt":"R") U 52 R x,y C 52 F i=1:1:$L(x) W $A(x,i)," "
W "| ",y,!
;; A name with a NUL byte never reaches the host cut short at the NUL: the
;; OPEN fails (host error 123, an invalid name) and no file "a" appears.
O 51:("a"_$C(0)_"b":"W"):1 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,",",$ZOS(10,"a"),! C 51
