;; $ZHO with flag 0x0800 starts the program detached: in a session of its
;; own with the null device as its input.  A console of its own (0x0010)
;; or mode 0 keeps it attached.  The script (lines ended by LF) tells
;; where it runs.
O 51:("where.sh":"W":::"":$C(10)) U 51 W "a=$(cut -d"" "" -f6 /proc/$$/stat); b=$(cut -d"" "" -f6 /proc/$PPID/stat)",! W "[ ""$a"" = ""$b"" ] && echo same session || echo own session",! W "readlink /proc/$$/fd/0 | grep -q null && echo null input || echo other input",! C 51
F f=6,2054,2070 W f,! S r=$ZHO(f,"sh where.sh") W "exit ",r,!
S a=$ZHO(2048+6,"/nonexistent/prog"),b=$ZA,c=$ZHO(2048+5,"/nonexistent/prog") W a,",",b,",",c,!
