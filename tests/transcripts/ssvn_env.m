;; volume: 2048
;; ^$GLOBAL with an environment: ^$|env|NAME and ^$[env]NAME name the
;; globals of that UCI; $NAME and $QUERY keep the environment, so that the
;; text leads back to the same place; a UCI that does not exist is <NOUCI>;
;; LOCK and $ZBN refuse a structured variable behind an environment as
;; they do one without; the variables that describe this job's own place
;; (^$JOB, ^$ROUTINE...) refuse an environment.
S ^ZA=1,^ZB(1)=2,^ZC=3
W $O(^$|"MGR"|GLOBAL("^ZA")),"|",$O(^$["MGR"]G("^ZC"),-1),"|",$D(^$|"MGR"|G("^ZB")),$D(^$|"MGR"|G("^ZQ")),"|",^$|"MGR"|G("^ZC")
W $Q(^$|"MGR"|GLOBAL("^ZA")),"|",$NA(^$["MGR"]G("^ZB")),"|",$NA(^$G("^ZB"))
S Q=$Q(^$|"MGR"|GLOBAL("^ZA")) W $Q(@Q),"|",@Q
S E="^$|""MGR""|GLOBAL" W $O(@E@("^ZA")),"|",$O(^$|"MGR",""|GLOBAL("^ZA"))
W $O(^$|"XYZ"|GLOBAL(""))
L +^$|"MGR"|GLOBAL("^ZA")
W $ZBN(^$|"MGR"|GLOBAL("^ZA"))
W $O(^$|"MGR"GLOBAL(""))
W $D(^$|"MGR"|JOB)
W $O(^$["MGR"]ROUTINE(""))
