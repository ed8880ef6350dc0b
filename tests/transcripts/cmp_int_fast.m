;; IF and postconditionals comparing a local with a small literal or
;; another local (= < > and their negations): integers of both signs and
;; at the ends of the range, decimals, numeric and other strings, which
;; compare as texts (=) or numbers (< >), and an undefined local.
C(X,Y)	N R S R="" I X=Y S R=R_"="
	I X<Y S R=R_"<"
	I X>Y S R=R_">"
	I X'=Y S R=R_"#"
	I X'<Y S R=R_"g"
	I X'>Y S R=R_"l"
	I X=2 S R=R_"2"
	I X<2 S R=R_"a"
	I X>2 S R=R_"b"
	I X'<2 S R=R_"c"
	I X'>2 S R=R_"d"
	I X'=2 S R=R_"e"
	S:X=0 R=R_"z" S:X'=0 R=R_"n" S:X<0 R=R_"m"
	Q R
RUN()	N R S R=$$C(1,2)_" "_$$C(2,2)_" "_$$C(3,2)_" "_$$C(-5,2)_" "_$$C(0,0)
	S R=R_" "_$$C(2147483647,-2147483648)_" "_$$C(-2147483648,2147483647)
	S R=R_" "_$$C(2.5,2)_" "_$$C(2.0,"2")_" "_$$C("2.0",2)_" "_$$C("2","2")_" "_$$C("abc",0)_" "_$$C(-0.5,0)
	Q R
W $$RUN(),!
W $$C(,1),!
