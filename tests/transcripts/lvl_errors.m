N	Q
NF()	W "nf"
Q1	Q 1
QN()	Q
P(A)	Q
DP(A,A)	Q
M	D A+(0-2)
A	Q
C	ZR  Q
RUN()	W "run"
W $$N
D N(1)
D NF
W $$NF
D Q1
W $$QN
D P(1,2)
D DP(1)
W $$RUN
D M
D A+9
D NOSUCH
D NOLAB^NOSUCH
D C
X "W 1 G NOLAB"
G NOLAB
W "alive"
