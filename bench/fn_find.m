;; $FIND in a 5,000-byte text: a word near the end, a one-character
;; search from a moving start, a word that is absent; 20,000 rounds.
S S="" F I=1:1:500 S S=S_"abcdefghij"
S S=S_"needle"
S N=0 F I=1:1:20000 S N=N+$F(S,"needle")+$F(S,"j",I#4500+1)+$F(S,"xyz")
W N
