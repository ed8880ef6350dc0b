;; An error that returns to direct mode is shown on the principal device,
;; not written into the host file the program was writing; the file keeps
;; only what the program wrote.
;; volume: 2048
S F="/tmp/zvk_err_principal_"_$J_".txt"
O 51:(F:"W") U 51 W "data",! W 1/0
W $IO
C 51 O 51:(F:"R") U 51 R L S Z1=$ZC R M S Z2=$ZC U 0 W L,"|",Z1,"|",M,"|",Z2 C 51
