;; volume: 2048
;; $GET of a variable served by an installation's routine runs its GET
;; action and gives that answer, whatever its DATA says (0, or even a value
;; $DATA refuses) and with no DATA at all; so does the reading of the node
;; by SET $PIECE.  Without a GET label, $GET is (4,29) <UNDEF> as any
;; missing action is; $DATA keeps its checks.
ZL
%ZT	Q
DATA()	Q 0
GET()	Q "g:"_$0
SET(V)	W "set:",V,! Q

ZS %ZT
ZR
ZL
%ZQ	Q
DATA()	Q 2
GET()	Q "q:"_$1

ZS %ZQ
ZR
ZL
%ZN	Q
GET()	Q "n"
VALUE()	Q "v"

ZS %ZN
ZR
ZL
%ZD	Q
DATA()	Q 11
VALUE()	Q "v"

ZS %ZD
ZR
S X=$G(^$ZT(1)) W X,"|",$G(^$ZT(1,2),"dflt"),"|",$G(^$ZT),"|",$D(^$ZT(1))
S R="^$ZT(3)" W $G(@R),"|",$G(@R@(4))
S $P(^$ZT(1),",",2)="p"
W $G(^$ZQ(1)),"|",$G(^$ZQ("a""b"),"dflt")
W $D(^$ZQ(1))
W $G(^$ZN(5)),"|",^$ZN(5)
W $D(^$ZN(5))
W ^$ZD(1),"|",$D(^$ZD(1))
W $G(^$ZD(1))
