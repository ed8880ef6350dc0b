S A=1,B="x""y",C(1)=2.5,C(1,"k")="v",C("s")=-7,D(2,3)=4
ZW
ZW C(1)
ZW D
W
ZW E
ZW C(9)
K C(1) ZW C
S N="C" ZW @N
S N="C(""s"")" ZW @N
S N="E" ZW @N
ZW ^G
