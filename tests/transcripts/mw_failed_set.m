;; A SET that fails leaves nothing behind, and every walk of ^$WINDOW ends.
;; A pane named by the empty text is never made (an entry no walk could
;; reach: a walk starts from the empty key); a status bar that the failed
;; SET made present is absent again.
S ^$WINDOW("F","TITLE")="f"
S ^$WINDOW("F","ZSTATUSBAR","FIELD","","STYLE")=";"
W $EREF," ",$D(^$WINDOW("F","ZSTATUSBAR")),!
S ^$WINDOW("F","ZSTATUSBAR","FIELD","","STYLE")="POPOUT"
W $EREF," ",$D(^$WINDOW("F","ZSTATUSBAR")),!
S ^$WINDOW("F","ZSTATUSBAR","FIELD","")="text"
W $D(^$WINDOW("F","ZSTATUSBAR","FIELD")),!
;; A pane with a refused STYLE goes again; the bar that was there stays.
S ^$WINDOW("F","ZSTATUSBAR","FIELD","p")="ready"
S ^$WINDOW("F","ZSTATUSBAR","FIELD","q","STYLE")=";"
W $D(^$WINDOW("F","ZSTATUSBAR","FIELD","q")),$D(^$WINDOW("F","ZSTATUSBAR","FIELD","p")),!
;; The same for a toolbar's button, a menu's item and a list's choice.
S ^$WINDOW("F","TB","t","VISIBLE")=1
S ^$WINDOW("F","TB","t","CHOICE","b","STYLE")="NOSUCH"
W $D(^$WINDOW("F","TB","t","CHOICE","b")),!
S ^$WINDOW("F","TB","t","CHOICE","","VALUE")=1
W $D(^$WINDOW("F","TB","t","CHOICE")),!
S ^$WINDOW("F","M","m","CHOICE","i","ACCELERATOR")="NOSUCHKEY"
W $D(^$WINDOW("F","M","m","CHOICE","i")),!
S ^$WINDOW("F","G","L","TYPE")="LIST",^$WINDOW("F","G","L","POS")="1,1"
S ^$WINDOW("F","G","L","CHOICE","c","NOSUCH")=1
W $D(^$WINDOW("F","G","L","CHOICE","c")),!
;; The walks: $QUERY both ways, $ORDER, and MERGE out of the window.
S X="^$WINDOW(""F"",""ZSTATUSBAR"")" F  S X=$Q(@X) Q:X'["ZSTATUSBAR"  W X,!
S X="^$WINDOW(""F"",""ZSTATUSBAR"",""FIELD"",""p"",""WIDTH"")" F  S X=$Q(@X,-1) Q:X'["ZSTATUSBAR"  W X,!
S X="" F  S X=$O(^$WINDOW("F","ZSTATUSBAR","FIELD",X)) Q:X=""  W X,!
M A=^$WINDOW("F") W $D(A("ZSTATUSBAR","FIELD","p")),$D(A("ZSTATUSBAR","FIELD","q")),!
;; MERGE into a window refuses an empty key too, and makes the rest.
S B("ZSTATUSBAR","FIELD","r")="r",B("TITLE")="g"
M ^$WINDOW("G")=B
W ^$WINDOW("G","TITLE"),^$WINDOW("G","ZSTATUSBAR","FIELD","r"),!
M ^$WINDOW("G","ZSTATUSBAR","FIELD","")=B("ZSTATUSBAR","FIELD","r")
W $EREF,!
