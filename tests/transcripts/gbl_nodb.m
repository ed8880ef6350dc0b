;; args: +ZVKIXX +ZVKDBXX=/nonexistent-dir/vol.zvk
W ^X(1)
S ^X(1)=1
K ^X
W $D(^X(1)),$G(^X(1)),$O(^X(""))
S A="^X(2)" W $D(@A)
W "end"
