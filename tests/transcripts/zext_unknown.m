;; volume: 2048
;; Z commands and ZZ $Z functions and special variables that no table row
;; knows go to the extension routines (%mZCMNDS, %ZZCMNDS, %ZZFUNCS,
;; %ZZSVARS); a name no routine label implements is an unknown command,
;; (2,13) <CMMND>, or an unknown function or special variable, (2,6)
;; <FUNCT>, whether the routine is missing or lacks the label.  Arguments
;; are not evaluated then.  A label that exists still runs (a command ZNAME
;; is label ZNAME of %mZCMNDS, ZZNAME label NAME of %ZZCMNDS).  Other $Z names
;; outside the extension list stay compile errors.
S $EC="" ZXYZ
W $EC S $EC="" ZXYZ 1,2
W $EC S $EC="" ZXYZ $$NONE
W $EC S $EC="" ZZABC
W $EC S $EC="" ZZABC "x"
W $EC S $EC="" W $ZZXYZ
W $EC S $EC="" W $ZZXYZ(1)
W $EC S $EC="" W $ZZXYZ(1,$$NONE)
W $EC S $EC="" W $ZZABC(1,2,3)
W $EC S $EC="" S X=$ZZABC
W $EC,"|",$D(X) S $EC="" W $ZXYZ
W $EC S $EC=""
ZL
ZXYZ	W "cmd ZXYZ" Q

ZS %mZCMNDS
ZR  ZI "XYZ() Q ""fn XYZ""" ZS %ZZFUNCS
ZR  ZI "ABC() Q ""sv ABC""" ZS %ZZSVARS
ZR
ZXYZ
ZXYZ 1
W $ZZXYZ(1),"|",$ZZABC
S $EC="" ZXYQ
W $EC S $EC="" ZZABC
W $EC S $EC="" W $ZZXYQ(1)
W $EC S $EC="" W $ZZABC(1)
W $EC S $EC="" W $ZZXYZ
W $EC
