;; An increment of 0 is tested against the limit as a positive one is: past the limit the body never runs, within it the range runs until the body leaves.  Each body counts its rounds in N and QUITs after a few, so a missing limit test shows as extra rounds.
S N=0 F J=3:0:2.9 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:0:2 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=2.5:0:2.4 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:"0":2 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:-0:2 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:0.0:2,7 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:0:3 S N=N+1 W J," " Q:N>3
W N
S N=0 F J=3:0:4 S N=N+1 W J," " Q:N>2
W N
S N=0 F J=2.5:0:2.9 S N=N+1 W J," " Q:N>2
W N
S N=0 F J=1:0:3 S J=J+1,N=N+1 W J," " Q:N>9
S N=0 F J=1:0:3 S J=J+.5,N=N+1 W J," " Q:N>9
S N=0 F J=.5:0:2 S J=J+.5,N=N+1 W J," " Q:N>9
S N=0 F J=3:0:2.9,3:0:4 S N=N+1 W J," " Q:N>2
W N
