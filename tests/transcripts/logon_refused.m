;; args:
;; volume: 1024
S ^MODE=1
ZR
%mlogon	;a logon that grants direct mode on the third start
SYSTEM	I ^MODE=1 S ^MODE=2 W "no direct mode",! Q
	I ^MODE=2 S ^MODE=3 W 1/0
	V 0:$J:5:2
	Q
ZS %mlogon
;; restart
W "never read"
;; restart
W "never read"
;; restart
W ^MODE
