;; volume: 2048
;; classes: shipped
;; CUSTOM gadgets hosting the registered test control library's classes:
;; made by ProgID and by CLSID, TYPE reading "CUSTOM" and the size the
;; control's own; a class that is not registered, a ProgID nobody
;; registered, a malformed CLSID and a missing saved state refused with
;; error 56 and no gadget; the window's end taking its controls.
ZL
MWCT ;hosted control checks
TRY(G,T) N $ET S $ET="W G,"": "",$P($ZE,"":"",4,5),"" "",$EREF,! S $EC="""" Q" S ^$WINDOW("W","G",G,"TYPE")=T,^$WINDOW("W","G",G,"POS")="10,200" W G,": made",! Q

ZS MWCT
S ^$WINDOW("W","TITLE")="Controls",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","A","TYPE")="CUSTOM,ZvkTest.Control",^$WINDOW("W","G","A","POS")="10,10"
S ^$WINDOW("W","G","B","TYPE")="CUSTOM,{9178F844-5DF6-4D8F-86BF-4634DA1E2C49}",^$WINDOW("W","G","B","POS")="10,80"
W ^$WINDOW("W","G","A","TYPE")," ",^$WINDOW("W","G","B","TYPE")," ",^$WINDOW("W","G","A","VISIBLE"),!
W $D(^$WINDOW("W","G","A","SIZE")),$D(^$WINDOW("W","G","B","SIZE")),!
;; Classes that are not there.
D TRY^MWCT("C","CUSTOM,{5D0A1C77-3E21-4B5A-9C4E-7B2F11A0C0FF}")
D TRY^MWCT("C","CUSTOM,No.Such.Control")
D TRY^MWCT("C","CUSTOM,{not a clsid}")
D TRY^MWCT("C","CUSTOM,<NoState>")
W $D(^$WINDOW("W","G","C")),!
K ^$WINDOW("W")
W $D(^$WINDOW("W")),!
