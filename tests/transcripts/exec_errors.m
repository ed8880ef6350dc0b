W "runs" W "up to" 1BAD W "never"
W "x" W:
W 1,
W "abc
W (1+2
W $ZZAB
W $FOO
ZZTOP 1
W "a" %X
QUIT 1
ZTRAP 6:9:77
ZTRAP 0:4601
ZTRAP 4:14
ZTRAP 2:99
ZTRAP "30-character-text-is-cut-at-20"
ZTRAP
W $ZE
W $EC
W 1
W $ZE
