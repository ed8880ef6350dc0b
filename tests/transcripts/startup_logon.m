;; args: +STAPSIZE=64 first "two words"
W %
W 1]]2,2]]1,"b"]]"a","a"]]"",""]]"a",10]]9,"10"]]"9"
W $ZHL(1,"YYYY-MM-DD DDD \M",60000),"|",$ZHL(1,"J JJ MMMM d",60000)
W $ZHL(2,"HH:MM:SS P",49530),"|",$ZHL(2,"h:MM p",3600)
S ^A=1
W $D(^A),$T(SYSTEM^%mlogon)
V 0:$J+1:5:2
V 4:$J:1:1
V 1
W $T(+1^%ET)
