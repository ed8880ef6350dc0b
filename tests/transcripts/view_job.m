;; args: +ZVKIXX
V 0:"1x":5:2
V 0:$J:5:2:2
V 3:$J:1:2
V -1:$J:1:1
V 2:$J:9:2
V 0:$J:9:4
V 0:$J:-1:2 W "all bits but the engine's"
V 0:$J:"abc":0:1 W "nothing written"
W "before" V 0:$J:4:2 W " after"
W "never read"
