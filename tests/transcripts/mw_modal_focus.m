;; volume: 2048
;; APPLICATION-modal dialogs with an ESTART of their own, opened from an
;; owner window whose FOCUS and UNFOCUS events fire, worked from timers by
;; messages sent as the pointer and the keyboard would: the first ESTART
;; gives the owner and its first gadget their FOCUS; the dialog gets the
;; focus once the owner's UNFOCUS has run in the dialog's own ESTART, with
;; its FOCUS and its first gadget's, and takes typing and Escape; killed,
;; it hands the activation back to its owner, whose FOCUS (and its focused
;; gadget's) fires in the owner's level after the dialog's ESTART.  Opened
;; by a click on a button, by Enter on the default button, by a timer, in
;; a plain window and in an MDI child, nested three deep, from an owner
;; without UNFOCUS, and with a click in the dialog before its ESTART waits.
ZL
HQMF ;modal dialogs opened from an owner whose UNFOCUS and FOCUS fire
EV W ^$EVENT("TYPE")," ",^$EVENT("WINDOW") W:$D(^$EVENT("ELEMENT")) " ",$P(^$EVENT("ELEMENT"),",",2) W " focus=",^$DISPLAY(300,"FOCUS"),! Q
H(W,G) Q $&MWAPI.GetHWND(^$W(W,"G",G,"ID"))
KEY(W,G,VK) N X S X=$&MWAPI.SendWindowMessage($$H(W,G),256,VK,1),X=$&MWAPI.SendWindowMessage($$H(W,G),257,VK,-1073741823) Q
CHARS(W,G,S) N I,X F I=1:1:$L(S) S X=$&MWAPI.SendWindowMessage($$H(W,G),258,$A(S,I),1)
 Q
CLICK(W,G) N X S X=$&MWAPI.SendWindowMessage($$H(W,G),513,1,5*65536+5),X=$&MWAPI.SendWindowMessage($$H(W,G),514,0,5*65536+5) Q
OWNER(W,F) ;a window W (an MDI child of F when F is given) with a TEXT E, a button GO (the default one) and a timer that starts the case
 S:$G(F)'="" ^$W(F,"TYPE")="ZMDI",^$W(F,"TITLE")="Frame",^$W(F,"SIZE")="500,350",^$W(W,"TYPE")="ZMDICHILD",^$W(W,"PARENT")=F
 S ^$W(W,"TITLE")="Owner",^$W(W,"EVENT","FOCUS")="D EV^HQMF" S:'$G(NOUF) ^$W(W,"EVENT","UNFOCUS")="D EV^HQMF"
 S ^$W(W,"G","E","TYPE")="TEXT",^$W(W,"G","E","POS")="10,10",^$W(W,"NEXTG")="E"
 F E="FOCUS","UNFOCUS","CHANGE" S ^$W(W,"G","E","EVENT",E)="D EV^HQMF"
 S ^$W(W,"G","GO","TYPE")="BUTTON",^$W(W,"G","GO","POS")="10,40",^$W(W,"G","GO","TITLE")="&Open",^$W(W,"DEFBUTTON")="GO"
 S ^$W(W,"G","GO","EVENT","SELECT")="D EV^HQMF,DLG^HQMF(""B"",DEPTH)"
 S ^$W(W,"T","TM","EVENT","TIMER")="D EV^HQMF K ^$W("""_W_""",""T"") X PATH",^$W(W,"T","TM","INTERVAL")=.5
 Q
DLG(D,N) ;the modal dialog D: a TEXT T, a Cancel button X, a button MORE that opens the next of N
 S ^$W(D,"TITLE")="Dialog "_D,^$W(D,"MODAL")="APPLICATION",^$W(D,"EVENT","FOCUS")="D EV^HQMF",^$W(D,"EVENT","UNFOCUS")="D EV^HQMF"
 S ^$W(D,"G","T","TYPE")="TEXT",^$W(D,"G","T","POS")="10,10",^$W(D,"NEXTG")="T",^$W(D,"G","T","EVENT","FOCUS")="D EV^HQMF"
 S ^$W(D,"G","X","TYPE")="BUTTON",^$W(D,"G","X","POS")="10,40",^$W(D,"G","X","TITLE")="Cancel",^$W(D,"ZCANCELBUTTON")="X"
 S ^$W(D,"G","X","EVENT","SELECT")="D EV^HQMF W ""value "",^$W("""_D_""",""G"",""T"",""VALUE""),! K ^$W("""_D_""") ESTOP"
 S ^$W(D,"G","MORE","TYPE")="BUTTON",^$W(D,"G","MORE","POS")="10,70",^$W(D,"G","MORE","TITLE")="&More"
 S ^$W(D,"G","MORE","EVENT","SELECT")="D EV^HQMF,DLG^HQMF("""_$C($A(D)+1)_""","_(N-1)_")"
 ;the user's turn: more dialogs while N>1, then "abc" typed and Escape
 S ^$W(D,"T","U","EVENT","TIMER")="D EV^HQMF K ^$W("""_D_""",""T"") D USER^HQMF("""_D_""","_N_")",^$W(D,"T","U","INTERVAL")=.5
 X $G(BEFORE)
 ESTART
 W "ESTART of ",D," returned",! K:$D(^$W(D)) ^$W(D)
 Q
USER(D,N) I N>1 D CLICK(D,"MORE") Q
 N G S G=$P(^$DISPLAY(300,"FOCUS"),",",2) I G="" W "no gadget has the focus",! S G="T"
 D CHARS(D,G,"abc"),KEY(D,G,27)
 Q
RUN(W,F,P,N) S PATH=P,DEPTH=N D OWNER(W,$G(F)) ESTART  K ^$W($S($G(F)'="":F,1:W)) W "--",! Q

ZS HQMF
;; Each case: the owner's path to the dialog, in a plain window A or an
;; MDI child M of a frame F, with dialogs nested 1 or 3 deep.
S BEFORE=""
D RUN^HQMF("A","","D CLICK^HQMF(""A"",""GO"")",1)
D RUN^HQMF("A","","D CHARS^HQMF(""A"",""E"",""x""),KEY^HQMF(""A"",""E"",13)",1)
D RUN^HQMF("A","","D DLG^HQMF(""B"",1)",1)
D RUN^HQMF("A","","D CLICK^HQMF(""A"",""GO"")",3)
D RUN^HQMF("M","F","D CLICK^HQMF(""M"",""GO"")",1)
D RUN^HQMF("M","F","D CHARS^HQMF(""M"",""E"",""x""),KEY^HQMF(""M"",""E"",13)",3)
;; An owner without UNFOCUS: the dialog's FOCUS events come all the same.
S NOUF=1
D RUN^HQMF("A","","D CLICK^HQMF(""A"",""GO"")",1)
S NOUF=0
;; A click in the dialog before its ESTART waits (the owner's UNFOCUS is
;; queued, the focus change waits for it).
S BEFORE="D CLICK^HQMF(D,""T"")"
D RUN^HQMF("A","","D CLICK^HQMF(""A"",""GO"")",1)
