;; String building: appending to a variable, concatenation chains, 200,000 rounds.
S S="" F I=1:1:200000 S S=S_"x" S:$L(S)>1000 S=""
S N=0 F I=1:1:200000 S A="ab"_I_"cd"_I,N=N+$L(A)
W N
