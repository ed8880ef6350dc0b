;; MERGE of a 20000-node global into another global (raw key tails), into
;; a local and back, and a local into a local.
;; volume: 16384
;; args: +PARTSIZE=65535
K ^B F I=1:1:200 F J=1:1:100 S ^B(I,J)=I_"-"_J
K ^C M ^C(1)=^B
K L M L=^B
K ^D M ^D("x")=L
K M M M(2)=L
W $D(^C(1,200,100)),$D(L(200,100)),$D(^D("x",1,1)),$D(M(2,5,5)),!
