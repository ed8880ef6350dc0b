;; volume: 2048
;; Space on a focused check box on the headless back end clicks it as it
;; comes up, as on a desktop: the press alone does nothing; SELECT, then
;; DESELECT, with VALUE and CHANGED new in the callback; CHANGE in the
;; place of UNFOCUS when the focus moves on; a release without its press,
;; and an inactive box, do nothing.
ZL
MWCS ;check box callbacks and keys
EV N G S G=$P($G(^$EVENT("ELEMENT")),",",2) W ^$EVENT("TYPE")," ",G
 W:$G(^$EVENT("NEXTFOCUS"))'="" " NEXTFOCUS=",^$EVENT("NEXTFOCUS")
 W " VALUE=",^$WINDOW("W","G",G,"VALUE")," CHANGED=",^$WINDOW("W","G",G,"CHANGED"),! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
KEY(G,K,M) S X=$&MWAPI.SendWindowMessage($$HWND(G),$G(M,256),K,0) Q
SPACE(G) D KEY(G,32),KEY(G,32,257) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q

ZS MWCS
S ^$WINDOW("W","TITLE")="Space",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","C","TYPE")="CHECK",^$WINDOW("W","G","C","POS")="10,10",^$WINDOW("W","G","C","TITLE")="&Bold"
S ^$WINDOW("W","G","D","TYPE")="CHECK",^$WINDOW("W","G","D","POS")="10,40",^$WINDOW("W","G","D","TITLE")="&Dark"
F G="C","D" F E="SELECT","DESELECT","FOCUS","UNFOCUS","CHANGE" S ^$WINDOW("W","G",G,"EVENT",E)="D EV^MWCS"
;; Tab brings the focus to C; Space down alone fires nothing.
D RUN^MWCS("D KEY^MWCS(""D"",9)")
D RUN^MWCS("D KEY^MWCS(""C"",32)") W "down ",^$WINDOW("W","G","C","VALUE"),!
;; Up: the click.  Space again: DESELECT.
D RUN^MWCS("D KEY^MWCS(""C"",32,257)")
D RUN^MWCS("D SPACE^MWCS(""C"")")
;; Tab on: CHANGE stands for UNFOCUS, as the user changed the box.
D RUN^MWCS("D KEY^MWCS(""C"",9)")
;; A release without its press clicks nothing.
D RUN^MWCS("D KEY^MWCS(""D"",32,257)") W "up ",^$WINDOW("W","G","D","VALUE"),!
;; An inactive box takes no Space.
S ^$WINDOW("W","G","D","ACTIVE")=0 D RUN^MWCS("D SPACE^MWCS(""D"")") W "inactive ",^$WINDOW("W","G","D","VALUE"),!
