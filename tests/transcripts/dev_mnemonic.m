;; WRITE /control on the console: the X3.64 space writes escape sequences
;; and moves $X/$Y; $DEVICE is 0 after a control that was done, 1 after
;; one that was not (no space, unknown name, wrong count, another space).
;; A window control without a window screen leaves 4; an unknown space
;; name in USE keeps the space the device had.
F c="CUP(5,10)","CUP(0,0)","CUP","SGR(1,4,7)","SGR","DA","ZVKRGN(1,24)","ZVKRGN(1)","CUB","NOSUCH","SOCKET(""a"",1)","SGR(1,2,3,4,5,6,7,8,9,10)" U 1::"X3.64-1979" S $X=20,$Y=30 W "[" X "W /"_c S r=$X_","_$Y_" "_$DEVICE W "] ",c," -> ",r,!
U 1::"X3.64-1979" S $X=12,$Y=7 W /ZVKSC,/CUP(1,1),/ZVKRC S r=$X_","_$Y W " ",r,!
U 1::"X3.64-1979" S $X=0 W /CUB S r=$X W " ",r,!
U 1::"" W /CUP(1,1) W $DEVICE,!
U 1::"TCP" W /CUP(1,1) W $DEVICE,!
U 1::"ZWINTERM" W /WOPEN(1,2,3,4,5,6) W $DEVICE,!
U 1::"NOSUCH" W /CUP(1,1) W $DEVICE,!
;; $X and $Y are bytes: they wrap after 255; setting them keeps the low
;; eight bits.
U 1::"" S $X=250 W "1234567" W " ",$X,! S $X=300,$Y=257 W $X,",",$Y,!
