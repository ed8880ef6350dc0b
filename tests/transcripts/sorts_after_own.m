;; volume: 2048
W "b"]]"a","a"]]"b","a"]]"a",""]]"a","a"]]"",""]]"",2]]10,10]]2,"a"]]10,10]]"a",-1]]-2,1.5]]"1.5",1]]"01","01"]]1,"1E2"]]99,.5]]"0.5"
W "x"']]"y",$S("b"]]"a":"yes",1:"no"),!
S L=$TR($J("",300)," ","z") W L]]"z","z"]]L,L]]L,!
ZL
%zvkops ;sorts-after that logs its calls
SORTS(A,B) S ^LOG=$G(^LOG)+1
 Q A']B

ZS %zvkops
W "b"]]"a","a"]]"b",2]]10,^LOG,!
