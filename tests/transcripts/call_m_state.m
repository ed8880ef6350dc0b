;; volume: 2048
ZL
%zvkops ;sorts-after for this test: logs its calls, clears $TEST
SORTS(A,B) S N=$G(^LOG)+1,^LOG=N,^LOG(N)=A_"/"_B
 I B="x" W 1/0
 I B="k" K ^A
 I 0
 Q A<B

ZS %zvkops
ZL
%HOROLOG ;date and time texts for this test: log their calls, clear $TEST
FMTDATE(F,Y,M,D,J,W) S ^LOG("D")=F I 0
 Q F_":"_Y_"-"_M_"-"_D
FMTTIME(F,S) S ^LOG("T")=F,X=$J("",300) I 0
 Q F_":"_S

ZS %HOROLOG
S ^A(1)=1 I 1 W 2]]10,$T,! S ^(2)=2 W $D(^A(2)),$D(^LOG(2)),!
S X="abc" W $ST,X_(10]]2)_(2]]10)_"def",$ST,!
S ^A(1)=1 I 1 W "a"]]"x"
S ^(30)=3 W $D(^A(30)),$D(^LOG(30)),!
S ^A(1)=1 I 1 W $ZHL(1,"YYYY",58133),"|",$ZHL(2,"HH",45296),"|",$T,! S ^(40)=4 W $D(^A(40)),$D(^LOG(40)),!
W ^LOG,"|",^LOG(1),"|",^LOG(2),"|",^LOG("D"),"|",^LOG("T"),!
S ^A(1)=1 W 2]]"k" S ^(5)=5 W $D(^A(1)),$D(^A(5)),$O(^A("")),!
F I=1:1:300 S ^A(I)=$J(I,200)
S ^A(1)=1 W 2]]"k" S ^(6)=6 W $D(^A(1)),$D(^A(6)),$O(^A("")),$O(^A(6)),!
H
;; restart
W $D(^A(1)),$D(^A(6)),^A(6),$O(^A("")),$O(^A(6)),!
