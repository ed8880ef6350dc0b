;; volume: 2048
;; classes: shipped
;; A CUSTOM gadget hosting the tab-strip control by its ProgID: TYPE
;; reads "CUSTOM", its size the control's two inches square, CEVENT taking
;; the control's own event names (SelChange, SelChanging, Click, the mouse
;; events) and refusing one it does not fire with error 47.
S ^$WINDOW("W","TITLE")="Tabs",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","T","TYPE")="CUSTOM,ZVKControls.Tabstrip",^$WINDOW("W","G","T","POS")="10,10"
W ^$WINDOW("W","G","T","TYPE")," ",^$WINDOW("W","G","T","SIZE"),!
S ^$WINDOW("W","G","T","CEVENT","SelChange")="SELCH^X",^$WINDOW("W","G","T","CEVENT","SelChanging")="SELCHG^X",^$WINDOW("W","G","T","CEVENT","MouseDown")="MD^X"
W $D(^$WINDOW("W","G","T","CEVENT","SelChange"))>0,$D(^$WINDOW("W","G","T","CEVENT","SelChanging"))>0,$D(^$WINDOW("W","G","T","CEVENT","MouseDown"))>0,!
S X("TYPE")="CUSTOM,{9A3363EB-8373-284E-F229-01C9F2CD3465}",X("POS")="10,220",X("CEVENT","SelChange")="S^X",X("CEVENT","Nope")="N^X"
S $ET="W $P($EC,"","",2),"" "",$EREF,! S $EC=""""" M ^$WINDOW("W","G","U")=X
W $D(^$WINDOW("W","G","U","CEVENT","SelChange")),$D(^$WINDOW("W","G","U","CEVENT","Nope")),!
K ^$WINDOW("W")
W $D(^$WINDOW("W")),!
