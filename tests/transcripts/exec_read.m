;; args: +ZVKIXX +ZVKDBXX=no-database.zvk
R X W !,"[",X,"]"
hello world
R Y#3 W !,Y,"|"
abc
R *Z W !,Z
Q
R !,"name? ",N W !,"hi ",N
bob
R T:1 W !,$T,"[",T,"]"
timed
R X#0
R X#-1
R ^G
R *X#2
W "end"
