;; Name and subscript indirection nested two and three deep, after earlier
;; indirect SETs and reads: each reference names the node its texts name
;; now, nothing of a reference compiled before it.  The same lines run as
;; routine code, through XECUTE and in direct mode.
ZL
T1	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)",A(1,1)=1 S @C=2 S B="A(2)",C="@B@(2)",D="@C",@D=5 ZWR A Q
T2	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)" S @C@(1)=4 S B="A(2)",C="@B@(2)",D="@C",@D=5 ZWR A Q
T3	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)",A(1,1)=3 S X=@C S D="@C",@D=X+1 S D=$G(@C) W D,! ZWR A Q
T4	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(2)",D="@C@(3)",E="@D" S @D=7,@E@(4)=8,F="@E",@F=9 ZWR A W $NA(@F@(5)),! Q
T5	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(2)" S @C=1 S D="@C",E="@D" W $D(@E),$D(@E@(9)),$NA(@E),! K @E W $D(A),! Q
T6	K A,B,C,D,E,F,N,X S B="^G(1)",C="@B@(2)",D="@C@(3)" S X=$G(@C@(1)) W $NA(@D),",",$NA(@C),",",$NA(@D@("x")),! Q
T7	K A,B,C,D,E,F,N,X S N="A",B="@N@(1)",C="@B@(2)",D="@C" S @C@(3)=6,@D=4,@B=2 ZWR A Q
T8	K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)" F I=1:1:3 S B="A("_I_")",@C=I,D="@C",@D@(0)=-I,E="@D",@E@(I)=I*10 ZWR:I=3 A
	Q
RUN	F L="T1","T2","T3","T4","T5","T6","T7","T8" W "-- ",L," routine",! D @L W "-- ",L," xecute",! X $P($T(@L)," ",2,99)
	Q

D RUN
K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)",A(1,1)=1 S @C=2 S B="A(2)",C="@B@(2)",D="@C",@D=5 ZWR A
K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(1)" S @C@(1)=4 S B="A(2)",C="@B@(2)",D="@C",@D=5 ZWR A
K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(2)",D="@C@(3)",E="@D" S @D=7,@E@(4)=8,F="@E",@F=9 ZWR A W $NA(@F@(5)),!
K A,B,C,D,E,F,N,X S B="A(1)",C="@B@(2)" S @C=1 S D="@C",E="@D" W $D(@E),$D(@E@(9)),$NA(@E),! K @E W $D(A),!
K A,B,C,D,E,F,N,X S N="A",B="@N@(1)",C="@B@(2)",D="@C" S @C@(3)=6,@D=4,@B=2 ZWR A
