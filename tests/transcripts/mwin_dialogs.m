;; The dialog package MWIN with the headless dialogs' scripted answers: the
;; button that closes a message box (a scripted one, else the default),
;; the file dialogs' results, the name and its offset written back only on
;; a choice and only into variables passed by reference, multiple choices
;; joined by "|", failures as negative codes, and INPUTBOX.
;; dialogs: OK;NO;HELP;OK;file=/data/notes;file=/data/report;readonly=/data/a.m;file=/data/a.m,/data/b.m;cancel;file=/data/x;error=12290;file=/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
W $&MWIN.MSGBOX("Saved"),!
W $&MWIN.MSGBOX("Replace?",4,"Files"),!
;; No button answer is next: Yes/No/Cancel with the second button the default.
W $&MWIN.MSGBOX("Go on?",3+256),!
;; A Help button without a help file is not shown: pressing it does nothing.
W $&MWIN.MSGBOX("x",16384),!
S F="start.txt",O=99 W $&MWIN.OPENFILE(.F,"Text|*.txt|All|*",2,.O)," ",F," ",O,!
S F="" W $&MWIN.SAVEFILE(.F,"",0,.O,"txt")," ",F," ",O,!
W $&MWIN.OPENFILE(.F,"",0,.O)," ",F," ",O,!
W $&MWIN.OPENFILE(.F,"",16,.O)," ",F," ",O,!
S F="keep",O=5 W $&MWIN.OPENFILE(.F,"",0,.O)," ",F," ",O,!
W $&MWIN.OPENFILE(F)," ",F,!
W $&MWIN.SAVEFILE(.F)," ",F,!
;; A choice longer than the name's 260 bytes fails and changes nothing.
W $&MWIN.OPENFILE(.F,"",0,.O)," ",F," ",O,!
;; With no answers left the file dialog is cancelled and the box takes its default.
W $&MWIN.OPENFILE(.F)," ",$&MWIN.MSGBOX("x",1)," ",$&MWIN.MSGBOX("x",4+512),!
W "[",$&MWIN.INPUTBOX("a","b","c",1,2,"d",3),"]",!
W $&MWIN.MSGBOX()
W $&MWIN.OPENFILE(.F,1,2,3,4,5,6,7,8)
