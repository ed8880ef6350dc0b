;; Levels that an error resumes at their own trap: trap code that fails and
;; is trapped again at the same level, trap code of an extrinsic level that
;; goes on with a GOTO and quits with a value, and an error 200 levels deep
;; in a recursion trapped at its bottom, after which the names its formals
;; hid hold their values again and a recursion runs as before.
T1	S $ZT="T1A" W 1/0 W "no" Q
T1A	W "t1a",$ST," " S $ZT="T1B" W X1 Q
T1B	W "t1b",$ST," ",$P($ZE,">"),">" S $EC="" Q
F2()	S $ZT="F2X" W 1/0 Q 1
F2X	S $EC="" G F2Y
F2Y	Q 42
R(N)	Q:N=0 1/0  Q $$R(N-1)+1
RT	N N S N="kept",$ZT="RTX" W $$R(200) Q
RTX	W "rtx",$ST," ",N," ",$P($ZE,">"),">" S $EC="" Q
S(N)	Q:N=0 0  Q $$S(N-1)+1
D T1 W " back",$ST,!
W $$F2(),"|",$$F2()+1,!
S N="outer" D RT W " ",N,!
W $$S(200)," ",N," ",$ST,!
F I=1:1:3 S $ZT="RTX" W $$R(20*I) W !
W $$S(2)," ",N,!
