I 1 W "a" I 0 W "b"
W $T
E  W "else after false"
I 1
E  W "not shown"
W $T
I 1,0 W "c"
I 0,1/0 W "d"
W $T
I  W "argless if with $T=0"
W:1 "p" W:0 "q" W:"" "r" W:"0.1" "s" W:2-2 "t" W "u"
W:1/0 "x"
W "one" Q  W "two"
HANG 0 W "h0" HANG -1 W "h-1" HANG .9 W "h.9"
W "a","b",!,?5,"c",?2,"d",*72,*105
W !!#
W "tail" ;comment W "no"
W @"1+2,!,3"
I @"1" W "ind yes"
I @"0" W "ind no"
W @""
W 1 W @"2" W 3
