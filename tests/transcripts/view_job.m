;; args: +ZVKIXX
V 0:$J+1:5:2
V 0:$J:5:2:2
V 0:$J:9:4
V 1:$J:1:2
V 0:$J:-1:2 W "all bits but the engine's"
W "before" V 0:$J:4:2 W " after"
W "never read"
