;; volume: 2048
;; classes: shipped
;; CEVENT names of a CUSTOM gadget are checked against the control's
;; events by the SET that makes them, with the gadget or after it: a name
;; the control does not fire fails that SET with error 47 naming it, and
;; is gone; the names it fires stay.
ZL
MWCV ;control event names
TRY(X) N $ET,OK S OK=1,$ET="S OK=0 W $P($ZE,"":"",4,5),"" "",$EREF,! S $EC="""" Q" X X W:OK "ok",! Q
LIST N N S N="" W "names:" F  S N=$O(^$WINDOW("W","G","A","CEVENT",N)) Q:N=""  W " ",N
 W ! Q

ZS MWCV
S ^$WINDOW("W","TITLE")="Events",^$WINDOW("W","SIZE")="400,300"
D TRY^MWCV("S ^$WINDOW(""W"",""G"",""A"",""TYPE"")=""CUSTOM,ZvkTest.Control"",^$WINDOW(""W"",""G"",""A"",""POS"")=""10,10"",^$WINDOW(""W"",""G"",""A"",""CEVENT"",""Bogus"")=""X^Y""")
D LIST^MWCV
D TRY^MWCV("S ^$WINDOW(""W"",""G"",""A"",""CEVENT"",""Click"")=""C^Y""")
D TRY^MWCV("S ^$WINDOW(""W"",""G"",""A"",""CEVENT"",""Nope"")=""X^Y""")
D LIST^MWCV
D TRY^MWCV("S ^$WINDOW(""W"",""G"",""A"",""CEVENT"",""Change"")=""H^Y"",^$WINDOW(""W"",""G"",""A"",""CEVENT"",""Other"")=""X^Y""")
D LIST^MWCV
D TRY^MWCV("S ^$WINDOW(""W"",""G"",""A"",""POS"")=""20,20""")
K ^$WINDOW("W","G","A","CEVENT") D LIST^MWCV
