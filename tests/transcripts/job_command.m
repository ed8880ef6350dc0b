;; volume: 2048
;; JOB: this system starts no other job and reaches no other system.  With
;; a time-out $TEST becomes 0; without one the request fails with (4,13)
;; <NOSYS>.  The entry reference's actuals, the environment and the job
;; parameters are evaluated and checked first: a UCI that does not exist is
;; (4,9) <NOUCI> whether a time-out is given or not.
S X=1 I 1 J ^FOO::0 W $T
I 1 J FOO^FOO(X,"a",X+1)::5 W $T
I 1 JOB ^FOO["MGR"]::1 W $T,"|"
I 1 J ^FOO|"MGR","SYS"|:(100:1):1 W $T,"|"
I 1 J ^FOO["MGR,SYS"]:(:0):1 W $T,"|"
J ^FOO
J FOO^FOO(1)["MGR"]
; Another system: there is none to send the request to.
J ^FOO["MGR","ABC"]::1
J ^FOO["MGR","SYS","NODE"]::1
J ^FOO["MGR,SYS,NODE"]
; Environments that name no UCI here.
J ^FOO["XYZ"]::1
J ^FOO["XYZ"]
J ^FOO["MG"]::1
J ^FOO["MGR,"]::1
J ^FOO["MGR,SY"]::1
J ^FOO["MGR","SY"]::1
J ^FOO["1AB"]::1
J ^FOO["MGR,SYS","SYS"]::1
J ^FOO["MGR","SYS",$J("",16)]::1
; Job parameters and actuals.
J ^FOO:(100:2):1
J ^FOO:(:::5):1
J FOO^FOO(.X)::1
J ^FOO::$$NONE
W $T
