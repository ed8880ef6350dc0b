;; args: +ZVKIXX
;; volume: 640
;; \ and # of a local holding a whole decimal (past the integer range) by a
;; small literal, in a concatenation and in a sum: every sign, quotients past
;; the integer range, a zero divisor, decimals that are not whole, and lines
;; with globals, whose later concatenations carry copy markers.
S D=2147483647*3,E=-D W "A"_(D\100),"|","B"_(D#100),"|","C"_(D\-7),"|","D"_(D#-7),"|","E"_(D\1),"|","F"_(D#1)
W "G"_(E\100),"|","H"_(E#100),"|","J"_(E\-100),"|","K"_(E#-100),"|","L"_(-D\7),"|","M"_(-E#7)
S X=D/10,Y=D*D W "A"_(X\1),"|","B"_(X#7),"|","C"_(Y\3),"|","D"_(Y#1000)
S Z=D-D W "A"_(Z\5),"|","B"_(Z#5),"|","C"_(Z#-5)
S D=2147483647*3 W "A"_(D\0)
S D=2147483647*3 W "B"_(D#0)
S T=0,D=2147483647*3,T=T+(D\100)+(D#100)-(D\-7) W T,"|",T+(D#1000)
S ^G(1)="g",A="pq",D=2147483647*3 S X="a"_A,Y="b"_A_"c",Z=A_"d",V=$E(A,1)_"e"_^G(1),U=("f"_A)_"h",W="K"_(D\100)_"L"_(D#100) W X,"|",Y,"|",Z,"|",V,"|",U,"|",W
S ^G(2)=2,A="pq" S X=^G(1)_"x"_^G(2),Y=A_A,Y=Y_"y"_Y W X,"|",Y,"|",$L(X_Y)
K ^G
