H	W "h" D H2
H2	X "HALT"
D H W "never"
W "never"
