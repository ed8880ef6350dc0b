%HOROLOG	;the M formats of $ZHL: date and time texts
	;
	; $ZHL(1,format[,day]) calls FMTDATE and $ZHL(2,format[,seconds]) calls
	; FMTTIME; each returns the text.  In a format a run of one letter
	; stands for a field, a backslash takes the next character as it is,
	; and every other character stands for itself.
	;  date: Y and YY two-digit year, YYY and YYYY the whole year;
	;        M month, MM two digits, MMM short name, MMMM name;
	;        D day, DD two digits, DDD short day name, DDDD day name;
	;        J day of the year, JJ and longer three digits
	;  time: H hours, HH two digits; h and hh the same on a 12-hour clock;
	;        M and MM minutes; S and SS seconds; P AM or PM, p am or pm
	Q
FMTDATE(F,Y,M,D,YD,WD)	;year, month, day, day of the year, day of the week (1 Sunday)
	N R,P,C,N,T
	S R="",P=1
	F  Q:P>$L(F)  S C=$E(F,P) D:C'="\" DRUN I C="\" S R=R_$E(F,P+1),P=P+2
	Q R
DRUN	S N=$$RUN(F,P),P=P+N
	I C="Y" S R=R_$S(N>2:Y,1:$$TWO(Y#100)) Q
	I C="M" S T=$P("January,February,March,April,May,June,July,August,September,October,November,December",",",M),R=R_$S(N=1:M,N=2:$$TWO(M),N=3:$E(T,1,3),1:T) Q
	I C="D" S T=$P("Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday",",",WD),R=R_$S(N=1:D,N=2:$$TWO(D),N=3:$E(T,1,3),1:T) Q
	I C="J" S R=R_$S(N=1:YD,1:$E(1000+YD,2,4)) Q
	S R=R_$E(F,P-N,P-1)
	Q
FMTTIME(F,S)	;seconds since midnight (not reduced to one day)
	N R,P,C,N,H,T
	S S=S\1,H=S\3600,R="",P=1
	F  Q:P>$L(F)  S C=$E(F,P) D:C'="\" TRUN I C="\" S R=R_$E(F,P+1),P=P+2
	Q R
TRUN	S N=$$RUN(F,P),P=P+N
	I C="H" S R=R_$S(N=1:H,1:$$TWO(H)) Q
	I C="h" S T=H#12 S:'T T=12 S R=R_$S(N=1:T,1:$$TWO(T)) Q
	I C="M" S T=S\60#60,R=R_$S(N=1:T,1:$$TWO(T)) Q
	I C="S" S T=S#60,R=R_$S(N=1:T,1:$$TWO(T)) Q
	I C="P" S R=R_$S(H#24<12:"AM",1:"PM") Q
	I C="p" S R=R_$S(H#24<12:"am",1:"pm") Q
	S R=R_$E(F,P-N,P-1)
	Q
RUN(F,P)	;length of the run of one character at P
	N K
	F K=P:1 Q:$E(F,K+1)'=$E(F,P)
	Q K-P+1
TWO(X)	;at least two digits
	Q $S(X<10:"0"_X,1:X)
