;; A call site remembers whether its target line's formal list is one
;; name: a list of two names called with one value, no value or a
;; reference, a list of one name called with one value, no value or a
;; reference, and the same sites after the routine buffer was typed anew
;; with other lists, each call made twice so that the second goes through
;; the remembered site.
T(A,B)	Q $D(A)_$G(A)_$D(B)
O(A)	Q $D(A)_$G(A)
RUN()	N I,R,X S R="",X=5 F I=1:1:2 S R=R_$$T(I)_$$T()_$$T(.X)_$$O(I)_$$O()_$$O(.X)_";"
	Q R
W $$RUN(),!
ZR
T(A)	Q $D(A)_$G(A)
O(A,B)	Q $D(A)_$G(A)_"/"_$D(B)
RUN()	N I,R,X S R="",X=5 F I=1:1:2 S R=R_$$T(I)_$$T()_$$T(.X)_$$O(I)_$$O()_$$O(.X)_";"
	Q R
W $$RUN(),!
