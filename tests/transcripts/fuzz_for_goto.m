;; volume: 1024
L0	K (B,C) W "L0 ",$D(B),$D(I) Q
L1	S Z=1 W "L1 ",Z Q
L2	F I=1:1:2 G L1
S B=1 F I=1:1:2 G L0
W "alive"
F I=1,2 G L0
F I=1:1 G L1
S X="F I=1:1:3 G L0" X X
D L2 W " back"
ZS FZG
ZR
S B=1 F I=1:1:3 G L0^FZG
F I=1:1:3 S B=I G:I=2 L0^FZG
W "end"
