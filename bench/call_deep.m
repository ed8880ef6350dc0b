;; Deep recursion: an extrinsic 2,000 levels deep with one formal, run
;; 200 times; prints the sum.
D(N)	Q:N=0 0  Q $$D(N-1)+1
S S=0 F I=1:1:200 S S=S+$$D(2000)
W S
