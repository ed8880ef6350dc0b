;; Calls of many stored routines in turn: sixteen routines of a few
;; labels each, more than the links a job remembers, are called round
;; robin by DO and $$ from a routine and from direct mode, 100,000 rounds
;; of sixteen calls each; prints the counter as the checksum.
;; volume: 4096
ZL
R1 ;routine 1
 Q
P S K=K+1 Q
F(X) Q X+1

ZS R1
ZL
R2 ;routine 2
 Q
P S K=K+2 Q
F(X) Q X+2

ZS R2
ZL
R3 ;routine 3
 Q
P S K=K+3 Q
F(X) Q X+3

ZS R3
ZL
R4 ;routine 4
 Q
P S K=K+4 Q
F(X) Q X+4

ZS R4
ZL
R5 ;routine 5
 Q
P S K=K+5 Q
F(X) Q X+5

ZS R5
ZL
R6 ;routine 6
 Q
P S K=K+6 Q
F(X) Q X+6

ZS R6
ZL
R7 ;routine 7
 Q
P S K=K+7 Q
F(X) Q X+7

ZS R7
ZL
R8 ;routine 8
 Q
P S K=K+8 Q
F(X) Q X+8

ZS R8
ZL
R9 ;routine 9
 Q
P S K=K+9 Q
F(X) Q X+9

ZS R9
ZL
R10 ;routine 10
 Q
P S K=K+10 Q
F(X) Q X+10

ZS R10
ZL
R11 ;routine 11
 Q
P S K=K+11 Q
F(X) Q X+11

ZS R11
ZL
R12 ;routine 12
 Q
P S K=K+12 Q
F(X) Q X+12

ZS R12
ZL
R13 ;routine 13
 Q
P S K=K+13 Q
F(X) Q X+13

ZS R13
ZL
R14 ;routine 14
 Q
P S K=K+14 Q
F(X) Q X+14

ZS R14
ZL
R15 ;routine 15
 Q
P S K=K+15 Q
F(X) Q X+15

ZS R15
ZL
R16 ;routine 16
 Q
P S K=K+16 Q
F(X) Q X+16

ZS R16
ZL
M ;the caller
RUN S K=0,X=0
 F I=1:1:100000 D P^R1,P^R2,P^R3,P^R4,P^R5,P^R6,P^R7,P^R8,P^R9,P^R10,P^R11,P^R12,P^R13,P^R14,P^R15,P^R16
 F I=1:1:100000 S X=$$F^R1(X)+$$F^R2(0)+$$F^R3(0)+$$F^R4(0)+$$F^R5(0)+$$F^R6(0)+$$F^R7(0)+$$F^R8(0)
 Q

ZS M
D RUN^M W K," ",X,!
S K=0 F I=1:1:100000 D P^R1,P^R2,P^R3,P^R4,P^R5,P^R6,P^R7,P^R8,P^R9,P^R10,P^R11,P^R12,P^R13,P^R14,P^R15,P^R16
W K
