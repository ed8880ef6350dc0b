;; volume: 2048
K A S:1]]0 A=5 W A,!
S A=1 K A S:1]]0 A="x" W A,!
S A=1 S:1]]0 A="x" W A S:1]]0 A=1.5 W " ",A S:1]]0 A=A*2 W " ",A S:1]]0 A=A_"y" W " ",A,!
S A=1 X "N A S:1]]0 A=2 W A" W " ",A,!
K B S A=3 S:1]]0 A=B
W A,!
S A=4 S:0]]1 A=5 W A,!
S A=1,B="" S:1]]0 A=B W $D(A),"[",A,"]",!
ZL
TSETK ;sets of locals on lines marked dynamic
KILLA() K A Q 7
NEWA() N A S A=9 Q 8
T1() N A S A=1 S:1]]0 A=A+1 Q A
T2() N A S:1]]0 A=$$KILLA() Q A

ZS TSETK
S A=1 S:1]]0 A=$$KILLA^TSETK() W A,!
S A=1 S:1]]0 A=$$NEWA^TSETK() W A,!
W $$T1^TSETK(),$$T2^TSETK(),!
