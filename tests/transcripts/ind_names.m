S A="B",B=5,C="D(1)",D(1)=7,D(1,2)=12 W @A," ",@C," ",@C@(2),!
S X="@Y",Y="D(1)" W ""_@X,!
S X="@Y",Y="D" W ""_@X@(1,2),!
S @A=6 W B,!
S N="E" S @N@(3)=33 W E(3),!
W $D(@C),$G(@A),$NAME(@C@(2)),!
S P="1N.A" W "1abc"?@P,"x1"?@P,!
S T="" W 1+@T
S T="A B" W 1+@T
S T="1+" W 1+@T
S T="$H" W 1+@T
S T="@" W 1+@T
S T="Q" W 1+@T
S X="@X" W 1+@X
S T="1N(" W 1?@T
S T="" W 1?@T
S L="Q",R="ROU" D @L^@R
S L="1A" D @L+1
W "alive",!
