;; volume: 2048
;; ^$GLOBAL is subscripted by a global's name with its caret ("^G1"), and
;; $ORDER and $QUERY over it give such names, through an environment too.
;; Any other text names no global: $DATA 0, no value, and in $ORDER it
;; takes its place in the collating order.
S ^%P=1,^G1=1,^G2(1)=2,^G3=3,^G3(1)=4,^g=5
S G="" F  S G=$O(^$GLOBAL(G)) Q:G=""  W G,"=",^$GLOBAL(G)," "
S G="" F  S G=$O(^$GLOBAL(G),-1) Q:G=""  W G," "
W $O(^$G("^G1")),"|",$O(^$G("^G3"),-1),"|",$O(^$G("^G25")),"|",$O(^$G("^G25"),-1),"|",$O(^$G("^g"))
W $D(^$GLOBAL("^G1")),$D(^$G("^G2")),$D(^$G("^G3")),$D(^$G("^G9")),"|",$G(^$GLOBAL("^G1")),"|",$G(^$G("^G3")),"|",$G(^$G("^G9"),"none")
W $Q(^$G("^G1")),"|",$Q(^$G("^G2"),-1),"|",$N(^$G("^G3"))
S Q=$Q(^$G("^%P")) W Q,"=",@Q,"|",$O(@Q)
; Names without their caret, or not names at all.
W $D(^$G("G1")),$D(^$G("^")),$D(^$G("^1G")),"|",$G(^$G("G1"),"none"),"|",$O(^$G("G1")),"|",$O(^$G("G1"),-1),"|",$O(^$G("^")),"|",$O(^$G("^~"),-1),"|",$O(^$G("^G1(")),"|",$O(^$G(5))
W ^$G("G1")
; An environment names the same globals in the same form.
W $O(^$|"MGR"|GLOBAL("^G1")),"|",$O(^$["MGR"]GLOBAL(""),-1),"|",$D(^$|"MGR"|G("^G2")),$D(^$|"MGR"|G("G2")),"|",$G(^$["MGR"]G("^G3")),"|",$Q(^$|"MGR"|GLOBAL("^G2"))
S E="^$|""MGR""|GLOBAL" S G="" F  S G=$O(@E@(G)) Q:G=""  W G," "
; A global that is gone leaves the list.
K ^G2 W $D(^$G("^G2")),"|",$O(^$G("^G1")),"|",$O(^$G("^G3"),-1)
