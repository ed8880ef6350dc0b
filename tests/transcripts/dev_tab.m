;; WRITE ?n: the column is n modulo 256, a negative n writes nothing.
;; Each case is bracketed so the spaces written can be counted with $L.
F n=0,3,255,256,257,258,65540,65536,-1,-300 S $X=0 W ?n S c=$X W ! W n,":",c,!
W "ab",?1,"c",?4,"d",!
S $X=0 W ?65540,"x",!
W ?255,"y",!
