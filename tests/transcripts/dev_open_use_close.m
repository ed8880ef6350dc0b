;; OPEN, USE, ZUSE and CLOSE: errors for numbers without a device, $TEST
;; with and without a time-out, output-only USE, CLOSE of the current device.
ZL
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c U 0 W c," -> ",e,! Q

F c="O 2","O 19","O 55","O 66","O -1","C 66","U 3","U 64","U 66" D TRY(c)
F c="O 64 U 64 R X","O 64 U 64 R *X","O 64 U 64 W ""a"" C 64","U 64","U 0","ZU 51","ZU 64::5","ZU 1::""X3.64-1979""" D TRY(c)
F c="O 64 U 64 ZU 1 R X","O 64 U 64 ZU 1 U 64 W *65 C 64" D TRY(c)
;; ZUSE of the current device keeps READ: the next line is the input.
U 1 ZU 1 R X W "[",X,"]",!
typed
F c="O 64:(1:2:3:4:5:6:7:8:""a"":""b"":11:12:13:99)","O 64:(""12abc"":80)","O 64:(:::::::::80)","C 64:(1)" D TRY(c)
;; $TEST (set to the first number before the OPEN): untouched without a
;; time-out, 1 when the OPEN succeeds with one.
F c="0 O 64","1 O 64","0 O 64::5","0 O 64::0","0 O 64::-3","0 O 64::""2x""","0 O 64:(80)" X "I "_$P(c," ") X $P(c," ",2,9) U 0 W c," -> ",$T,! C 64
;; CLOSE of the current device makes the principal device current again;
;; CLOSE 0 does nothing.
O 64 U 64 C 64 W $IO,!
C 0 W $IO,!
