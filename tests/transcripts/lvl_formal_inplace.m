;; One actual passed by value to one formal: an integer step (N-1) is
;; placed in the list with nothing more on the string stack, and the value
;; is read where the list holds it after the formal's own record moved
;; into the frame.  The formal's own name as the actual (a text, integers,
;; a decimal, a big number), texts built by the callee on the string stack
;; above integer actuals, and texts the callee changes in its caller.
F(A)	Q $D(A)_":"_$G(A)
C(A)	S A=A_"+" Q A
T(N)	Q:N=0 "" Q $$T(N-1)_$C(65+(N#26))
L(N)	N X S X=$J(N,N#7) Q:N=0 X Q X_$$L(N-1)
K(N,S)	Q:N=0 S Q $$K(N-1,S_N)
S A="self" W $$F(A),"|",A,"|" S A=-12 W $$F(A),"|",A,"|" S A=2.5 W $$F(A),"|",A,"|" S A=1E25 W $$F(A),"|",A,!
S A="x" W $$F(A_A),"|",$$C(A),"|",A,"|",$$C(A_"y"),"|",A,!
S N=5 W $$F(N-1),"|",$$F(N+1),"|",N,"|",$$F(N-1.5),"|",$$F(N_"z"),!
W $$T(60),!
W $L($$L(200)),"|",$E($$L(30),1,40),!
W $$K(12,"s"),!
