;; Pattern match in a loop: a simple count pattern, a literal between
;; counts, and an alternation (the general form); 300,000 rounds.
S N=0 F I=1:1:300000 S:I?1.3N N=N+1 S:("555-"_I)?3N1"-"1.7N N=N+1 S:("a"_I)?1(1A,1N).AN N=N+1
W N
