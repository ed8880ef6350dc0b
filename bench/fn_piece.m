;; $PIECE over long strings: every piece of a 1,000-piece list, by a
;; one-character delimiter (200 rounds) and a two-character one (40 rounds).
S L="",M="" F I=1:1:1000 S L=L_I_",",M=M_I_"::"
S N=0 F R=1:1:200 F I=1:1:1000 S N=N+$P(L,",",I)
S T=0 F R=1:1:40 F I=1:1:1000 S T=T+$P(M,"::",I)
W N," ",T
