;; volume: 2048
ZL
XCT ;external calls: what each gives or raises
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c W c," -> ",e,! Q
STATE S ^A(1)=1 I 1 X "W $&ZVK.NOSUCH(1)"
 Q
INC() S n=n+1 Q n
TRAP N $ET S $ET="W $P($ZE,"":"",4,9),"" level "",$ST,"" test "",$T,"" naked "",$D(^(1)),! S $EC="""" Q" D STATE Q

ZS XCT
W $&ZVK.LOADXCFILE("x"),$&LOADXCFILE("y"),$ZCALL(LOADXCFILE,"z"),!
D &ZVK.LOADXCFILE("x") ZCALL ZVK.LOADXCFILE("y") ZCALL LOADXCFILE("z") W "commands",!
F c="W $&NOSUCH()","W $&ZVK.NOSUCH(1)","W $&NOPKG.F()","W $&ABCDEFGHIJKLMNOPQRSTUVWX.F()","W $&ABCDEFGHIJKLMNOPQRSTUVWXY.F()","W $&ZVK.ABCDEFGHIJKLMNOPQRSTUVWXY()" D TRY^XCT(c)
F c="W $&zvk.LOADXCFILE(1)","W $&ZVK.loadxcfile(1)","W $&ENUMPRINTERS()","W $&ENUMPRINTERS(.A,.B)","W $&LOADXCFILE()","W $&LOADXCFILE(1,2)","W $&CALLENTRY(1,2)" D TRY^XCT(c)
F c="W $&OLE.RUN(1)","W $&MWAPI.Beep(1,2,3)","ZCALL","ZCALL &X" D TRY^XCT(c)
S n=0 D &NOSUCH($$INC^XCT()):0 W "false postcondition: ",n,!
S n=0 F c="D &NOSUCH($$INC^XCT())" D TRY^XCT(c)
W "argument evaluated: ",n,!
S n=0 F c="W $&NOPKG.F($$INC^XCT(),$$INC^XCT())" D TRY^XCT(c)
W "arguments evaluated: ",n,!
D TRAP^XCT W "after the error: ",$T," ",$D(^(1)),!
S ^A(2)=2 I 0 X "W $&NOSUCH()"
W $T," ",^(2),!
K L S X="" W $&ENUMPRINTERS(X),"|",X,"|",$&ENUMPRINTERS(.L),"|",L,!
W $&MWIN.INPUTBOX(1,2,3,4,5,6,7),"|",$L($&MWIN.INPUTBOX(1,2,3,4,5,6,7)),!
K V F c="W $&ZVK.GetVersionInfo(V,""\"",2)" D TRY^XCT(c)
W $&GetErrorMsg(5),$&GetErrorMsg(0),!
W $&GetErrorMsg(12345),!
W $&GetErrorMsg(-1),!
