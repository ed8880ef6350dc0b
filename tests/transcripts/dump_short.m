S A(1,2)=3,A("q")="say ""hi""",B=1,C(1)=1,C(2)=2,D=1.25 K B,C(1) ZW
W
S X(1)=1 K X(1) ZW X
ZW A(1)
N D ZW
ZW
