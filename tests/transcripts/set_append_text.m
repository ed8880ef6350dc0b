;; Appending to a local's own text (S X=X_...), which extends the text in
;; its block: parts of every kind a part may be (the variable itself,
;; another local, numbers, a long literal), a number or an undefined local
;; as the start, a variable bound by reference, a text whose XECUTE code
;; was kept behind it, a text that outgrows its block, and one that grows
;; past the longest string.
S X="ab",Y="cd" S X=X_X_Y_12_-3_1.5_"q" W X,!
S N=5 S N=N_"x" W N," ",N+1,!
S C=12 S C=C_"" W C+1," ",$D(C),!
K Z S Z=Z_"a"
W $D(Z),!
S T="S R=1" X T S T=T_"+1" X T W R," ",T,!
S T=T_"+1" X T W R,!
B(V)	S V=V_"!" Q
S W="hi" D B(.W) D B(.W) W W,!
S A="" F I=1:1:300 S A=A_I_","
W $L(A)," ",$E(A,1,12)," ",$E(A,$L(A)-8,$L(A)),!
S L="" F I=1:1:3000 S L=L_"abcdefghij"
W $L(L)," ",$E(L,29991,30000),!
S L=L_L
W $L(L),!
S E="x" S E=E_E_"" W E,!
S Q=$J("",20)_"." S Q=Q_"0123456789012345678901234567890123456789" W $L(Q),!
