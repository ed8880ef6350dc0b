;; $TRANSLATE of a 4,500-byte text to upper case and with deletion,
;; 20,000 rounds each.
S S="" F I=1:1:100 S S=S_"The quick brown fox jumps over the lazy dog. "
S N=0 F I=1:1:20000 S X=$TR(S,"abcdefghijklmnopqrstuvwxyz","ABCDEFGHIJKLMNOPQRSTUVWXYZ"),N=N+$L(X)
F I=1:1:20000 S X=$TR(S," .o"),N=N+$L(X)
W N
