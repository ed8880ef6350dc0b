;; args: +ZVKIXX
;; \ and # of a local by a small literal as the tail of a concatenation:
;; every sign, the lowest integer, a zero divisor, and locals that hold no integer.
S I=457,N=-457 W "A"_(I\7),"|","B"_(I#7),"|","C"_(-I\7),"|","D"_(-I#7),"|","E"_(I\-7),"|","F"_(I#-7)
W "G"_(N\7),"|","H"_(N#7),"|","J"_(-N\7),"|","K"_(N#-7),"|","L"_(N\-1),"|","M"_(N#-1),"|","P"_(I\4095)
S M=-2147483647-1 W "A"_(M\-1),"|","B"_(-M\1),"|","C"_(M#-1),"|","D"_(M\1),"|","E"_(-M#7)
S X=2.5,S="12abc",T="-9" W "A"_(X\1),"|","B"_(X#2),"|","C"_(S\5),"|","D"_(S#5),"|","E"_(T\2),"|","F"_(T#2)
S I=457 W "A"_(I\0)
S I=457 W "B"_(I#0)
K U W "C"_(U\2)
S I=457 W "D"_(I\-0)
W $EC
S $EC=""
S I=99 W $L("x"_(I\1)),"|",$E("K"_(I\-1)_"Z",1,9),"|",$L($J("",65520)_(I#100))
S I=99 W $L($J("",65534)_(I#100))
