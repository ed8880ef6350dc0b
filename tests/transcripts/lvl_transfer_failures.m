;; Transfers that fail part-way (GOTO, DO and $$, with and without actuals,
;; to a label of the running routine or of another, by indirection and
;; inside XECUTE) leave nothing behind: the next line of direct mode, and
;; the rest of a routine line whose error was trapped, run as they would
;; have run without them.  A GOTO that reached its line (a formal list
;; there) has moved direct mode to that routine: the next lines' calls of
;; a label alone go there, with the routine's own names, while the typed
;; line's names stay the line's.
;; volume: 2048
ZL
FZR ;the routine the transfers go to
L1(P1) Q
L5() Q $G(B)
L6 W "six" Q
L7 S C=7 W "FZR seven ",C,! Q

ZS FZR
ZL
OTH ;another routine, whose lines are not FZR's
L1 W "other one",! Q
L5() Q "other five"
L7 W "other seven",! Q

ZS OTH
ZL FZR
S B="b",X="x"
G L1^FZR
W $$L5()
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
G L6^FZR
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
G L7
X "D L7"
X "G L7"
D +4
G NOLAB^FZR
D L7
D NOLAB^OTH
D L7
W $$L1^OTH()
W $$L5(),"|",X,"|" D L7
D L5(1)
W $$L5(),"|",X,"|" D L7
G L5
W $$L5(),"|",X,"|" D L7
X "G L1"
W $$L5(),"|",X,"|" D L7
ZL
T ;failed transfers inside a routine, each trapped at its own level
TRY(CASE) N $ET S $ET="W $P($ZE,"">"")_""> "" S $EC="""""
 X CASE W $$L5(),"|",X,"|" D L7
 Q
L5() Q "t5"
L7 W "T seven",! Q

ZS T
F C="G L1^FZR","G NOLAB^FZR","G ^NOSUCH","G L6+99^FZR","G @""NOLAB^FZR""" D TRY^T(C)
F C="D L1^FZR(1,2)","D L6^FZR(1)","D L1^FZR(NOVAR)","D NOLAB^FZR","D L1^FZR","D L1^@NOVAR" D TRY^T(C)
F C="W $$L6^FZR()","W $$L1^FZR(1,2)","W $$NOLAB^FZR()","W $$L1^FZR(NOVAR)","D NOLAB","D L5(1)" D TRY^T(C)
F C="X ""G L1^FZR""","X ""D L1^FZR(1,2)""","D @""L1^FZR(1,2)""" D TRY^T(C)
D L1^FZR(1,2)
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
W $$L6^FZR()
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
D L1^FZR(NOVAR)
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
X "G NOLAB^FZR"
W $$L5(),"|",$$L5^FZR(),"|",X,"|" D L7
W "end",!
