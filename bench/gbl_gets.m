;; Fetches of globals with string subscripts on a fresh volume: 100,000
;; SETs of two-level keys, then 1,000,000 fetches in order and scattered;
;; prints the sum.
;; volume: 65536
F I=1:1:100000 S ^S("K"_(I\100),"V"_(I#100))=I
S T=0 F R=1:1:5 F I=1:1:100000 S T=T+^S("K"_(I\100),"V"_(I#100))
F I=1:1:500000 S J=I*7919#100000+1 S T=T+^S("K"_(J\100),"V"_(J#100))
W T
