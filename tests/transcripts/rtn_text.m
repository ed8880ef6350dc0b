;; args: +ZVKIXX +ZVKDBXX=no-database.zvk
ZL
FIRST ; header comment
 W 1
LAB(X) Q X*2
 ; comment "quoted"

W $T(+0),"|"
W $T(+1)
W $T(+2),"|",$T(FIRST+1)
W $T(LAB)
W $T(LAB+1)
W "[",$T(+5),"][",$T(NOSUCH),"][",$T(FIRST^NOSUCH),"][",$T(LAB+9),"]"
W $T(+0^X)
W $T(+-1)
S L="LAB",O=1 W $T(@L+O)
S X="LAB+1" W $T(@X),"|",$T(@"+2"),"|",$T(@"LAB")
S X="LAB+1",Y="@X" W $T(@Y),"|",$T(@("+"_4)),"|",$L($T(@X))
S X="FIRST^NOSUCH" W "[",$T(@X),"][",$T(@"LAB+9"),"]"
S X="LAB(" W $T(@X)
S X="LAB^" W $T(@X)
S X="" W $T(@X)
ZS ROUTNAME
W $T(+0)
W $L($T(+4))
