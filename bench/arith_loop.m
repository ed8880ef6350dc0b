;; Integer and decimal arithmetic in a loop: 1,000,000 iterations.
S T=0,D=0 F I=1:1:1000000 S T=T+(I*3#7)-(I\5),D=D+(.25*I/3)
W T," ",D
