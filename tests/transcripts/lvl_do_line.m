;; DO of lines of the running stored routine with no actuals: by label, by
;; label and offset, by offset alone, the argumentless DO (its $TEST given
;; back, dot levels nested), a label in a later code block of a long
;; routine, a NEW, a FOR left by GOTO, $ETRAP and $ZTRAP traps of the called
;; level, GOTO out of it, XECUTE and direct mode, and the routine saved anew
;; between calls with its labels on other lines.
;; volume: 2048
ZL
L ;line calls
RUN S R="" F I=1:1:3 D A
 D A+1 W R,!
 D +17 I 1 W "|" D  W $T,!
 . I 0
 . D  W "/",$T
 . . I 1 W "deep"
 I 0
 E  D  W $T,!
 . I 1
 S X=1 D NW W X,!
 D F3 W "|",$D(I),!
 D G1 W "back",!
 Q
A S R=R_"a" Q
 S R=R_"b" Q
 W "twelve"
 Q
NW N X S X=2 Q
F3 F I=1:1:3 W I G F4
F4 W "f4" Q
G1 G G2
G2 W "g2 " Q
ET N $ET S $ET="W ""et "",$P($EC,"","",2),! S $EC="""" Q" D E W "after et",! Q
E W "e" W 1/0 W "not" Q
ZT S $ZT="ZH^L" D E W "not after zt",! Q
ZH W " zt",! Q
XL S R="" X "D A D A+1" W R,! Q

ZS L
D RUN^L
D ET^L
D ZT^L W "zt back",!
D XL^L
S R="" D A^L W R,!
ZL
L ;saved anew: the labels further down
RUN S R="" D A,B W R,!
 Q
 ;one
B S R=R_"B" Q
A S R=R_"A" Q

ZS L
D RUN^L
ZR
S L="ZI "" S X=X+1,Y=Y_""""abcdefghijklmnopqrstuvwxyz"""""""
ZI "BIG S X=0,Y="""" D Z"
F I=1:1:90 X L
ZI " W X,"" "",$L(Y),! Q"
ZI "Z W ""z"" D Z1 Q"
ZI "Z1 W ""z1 "" D  Q"
ZI " . W ""dot """
ZS BIG
D ^BIG
D Z1^BIG W !
