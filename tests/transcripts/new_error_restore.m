ZL
XA	S A=0 N A S A="xa" X "W 1/0"
XE	S A=0 N (A) S A="xe",B="in" X "W 1/0"
XN	S A=0 N  S A="xn",B="in" X "W 1/0"
IA	S A=0 N A S A="ia" S @"A=1/0"
IE	S A=0 N (A) S A="ie",B="in" S @"A=1/0"
IN	S A=0 N  S A="in",B="in" S @"A=1/0"
NA	S A=0 N A S A="na",X="A(1/0)" W @X

S A="top",B="b" D XA
W A," ",B,!
S A="top",B="b" D XE
W A," ",B,!
S A="top",B="b" D XN
W A," ",B,!
S A="top",B="b" D IA
W A," ",B,!
S A="top",B="b" D IE
W A," ",B,!
S A="top",B="b" D IN
W A," ",B,!
S A="top",B="b" D NA
W A," ",B,!
S A="top",B="b" N A S A="new"
:xxxx	W 1
W A," ",B,!
S A="top",B="b" N (A) S A="new",B="new"
:xxxx	W 1
W A," ",B,!
S A="top",B="b" N  S A="new",B="new"
:xxxx	W 1
W A," ",B,!
N
:xxxx	W 2
W A," ",B,!
S Y=0
N Y
xxxxxxxxxxxx,	W 3
W Y,!
S A="top" X "N A S A=1 X ""W 1/0"""
W A,!
W "alive",!
