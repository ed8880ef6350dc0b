;; OPEN of a FIFO whose other end nobody holds ends with its time-out:
;; $TEST 0, the file not open ($ZC 1) and the host's time-out error (1460)
;; in $ZB, for reading (no writer), writing and appending (no reader), and
;; with a time-out of 0; USE of the unopened entry does not wait either.
;; Opened for reading and writing at once it needs no other end.  With the
;; other end held by another process the OPEN succeeds.  The test's own
;; time-out catches an OPEN that waits for ever.
!mkfifo pipe
O 51:("pipe":"R"):1 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
O 51:("pipe":"W"):1 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
O 51:("pipe":"WA"):1 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
O 51:("pipe":"R"):0 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
O 51:("pipe":"M"):1 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
!timeout 30 sh -c 'echo hello >pipe' &
O 51:("pipe":"R"):30 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
!timeout 30 cat pipe >/dev/null &
O 51:("pipe":"W"):30 U 51 S z=$T_","_$ZC_","_$ZB U 0 W z,! C 51
