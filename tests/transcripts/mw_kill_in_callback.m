;; A window killed inside its own callback: the callback goes on after the
;; KILL, reads of the window find nothing, and the window's other events
;; queued behind it are dropped, while another window's still run.
S ^$WINDOW("B","TITLE")="b",^$WINDOW("B","EVENT","CLICK")="W ""B click"",!"
S ^$WINDOW("A","EVENT","CLICK")="W ""A click after the kill"",!"
S ^$WINDOW("A","EVENT","CLOSE")="K ^$WINDOW(""A"") W ""A closed: "",$D(^$WINDOW(""A"")),"" "",$G(^$WINDOW(""A"",""POS""),""none""),!"
ETRIGGER ^$WINDOW("A","EVENT","CLOSE") ETRIGGER ^$WINDOW("A","EVENT","CLICK") ETRIGGER ^$WINDOW("B","EVENT","CLICK")
ESTART 1
W $D(^$WINDOW("A")),$D(^$WINDOW("B")),!
;; The same from a RESIZE callback that sets the window after killing it:
;; the SET makes a new window of that name.
S ^$WINDOW("A","TITLE")="a",^$WINDOW("A","EVENT","RESIZE")="K ^$WINDOW(""A"") S ^$WINDOW(""A"",""TITLE"")=""again"" W ""resized"",!"
ETRIGGER ^$WINDOW("A","EVENT","RESIZE") ETRIGGER ^$WINDOW("A","EVENT","RESIZE") ETRIGGER ^$WINDOW("B","EVENT","CLICK")
ESTART 1
W ^$WINDOW("A","TITLE"),!
