;; The job's end with windows up deletes them cleanly, each process ending
;; with 0 and no sanitizer report.  An MDI frame whose status bar has a
;; clock: the clock leaves the timer list with the bar.
S ^$WINDOW("W","TYPE")="ZMDI",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","ZSTATUSBAR","FIELD","clock","TYPE")="TIME"
W $D(^$WINDOW("W","ZSTATUSBAR","FIELD","clock")),!
H
;; restart
;; A toolbar of a window whose element slot was freed by a KILL before:
;; the toolbar ends before its window, which lays out its bars again.
S ^$WINDOW("W","TITLE")="w"
S ^$WINDOW("F","TITLE")="f"
K ^$WINDOW("W")
S ^$WINDOW("F","TB","b","VISIBLE")=1
W $D(^$WINDOW("F","TB","b")),!
H
;; restart
;; Both, with a plain window's clock and gadgets, at the end of the input.
S ^$WINDOW("A","TITLE")="a",^$WINDOW("A","ZSTATUSBAR","FIELD","clock","TYPE")="TIME"
S ^$WINDOW("B","TITLE")="b"
K ^$WINDOW("A")
S ^$WINDOW("M","TYPE")="ZMDI",^$WINDOW("M","SIZE")="400,300",^$WINDOW("M","TB","t","VISIBLE")=1,^$WINDOW("M","ZSTATUSBAR","FIELD","c","TYPE")="TIME"
S ^$WINDOW("C","TYPE")="ZMDICHILD",^$WINDOW("C","PARENT")="M",^$WINDOW("C","TB","u","VISIBLE")=1
S ^$WINDOW("B","TB","v","VISIBLE")=1,^$WINDOW("B","G","x","TYPE")="BUTTON",^$WINDOW("B","G","x","POS")="1,1"
W $O(^$WINDOW("")),$O(^$WINDOW("B")),$O(^$WINDOW("C")),!
