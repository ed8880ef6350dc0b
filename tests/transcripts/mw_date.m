;; volume: 2048
;; The date gadget on the headless back end: its attributes with their
;; defaults and what KILL does; VALUE as day/month/year (the day first
;; whatever the fields' order, leap years, a two-digit year in the current
;; century, the dates refused), ZDATEFORMAT and ZMONTHS with the texts
;; refused; the fields the box shows for a format; steps of the focused
;; field with Up and Down carrying into the month and year at their ends,
;; each value changed firing SELECT; the month field ignoring the repeat
;; count; CANCHANGE 0 stopping the steps; a date gadget killed in its own
;; callback.
ZL
MWDT ;date gadget callbacks and input
EV W ^$EVENT("TYPE")," " Q
TRY(A,V) N $ET S $ET="S $EC="""" W A,""="",V,"" refused: "",^$WINDOW(""W"",""G"",""D"",A),! Q" S ^$WINDOW("W","G","D",A)=V W A,"=",V,": ",^$WINDOW("W","G","D",A),! Q
HWND(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
KEY(G,K,R) S X=$&MWAPI.SendWindowMessage($$HWND(G),256,K,$G(R,1)) Q
RUN(A) S ACT=A ETRIGGER ^$WINDOW("W","EVENT","CLICK") ESTART  Q
STEP(K,R) D RUN^MWDT("D KEY^MWDT(""D"","_K_","_$G(R,1)_")") W ^$WINDOW("W","G","D","VALUE"),! Q

ZS MWDT
S ^$WINDOW("W","TITLE")="Date",^$WINDOW("W","SIZE")="400,300",^$WINDOW("W","EVENT","CLICK")="X ACT"
S ^$WINDOW("W","G","D","TYPE")="ZDATE",^$WINDOW("W","G","D","POS")="10,30"
S A="" F  S A=$O(^$WINDOW("W","G","D",A)) Q:A=""  I "^VALUE^ZDATEFORMAT^SIZE^"'[("^"_A_"^") W A,"=",$G(^$WINDOW("W","G","D",A)),"(",$D(^$WINDOW("W","G","D",A)),") "
W !
F A="VALUE","ZDATEFORMAT","ZMONTHS" W A,"(",$D(^$WINDOW("W","G","D",A)),") "
W !
;; VALUE starts as today's date, and KILL VALUE gives it again.
S T=^$WINDOW("W","G","D","VALUE") W T?2N1"/"2N1"/"4N," "
S ^$WINDOW("W","G","D","VALUE")="01/01/2001" K ^$WINDOW("W","G","D","VALUE") W ^$WINDOW("W","G","D","VALUE")=T,!
;; ZDATEFORMAT starts as the system's order, and KILL gives it again.
S F=^$WINDOW("W","G","D","ZDATEFORMAT") S ^$WINDOW("W","G","D","ZDATEFORMAT")="[Y]-[]-[]" K ^$WINDOW("W","G","D","ZDATEFORMAT") W ^$WINDOW("W","G","D","ZDATEFORMAT")=F,!
;; VALUE: the day first; leap years; the dates refused.
F V="29/02/2000","29/02/1900","31/04/1999","31/12/9999","1/1/999","1/1/0999","01/13/1999","0/1/2000","/1/2000","1/1","1/1/2000/1","a/1/2000","07/3/1997" D TRY^MWDT("VALUE",V)
;; A two-digit year is in the current century.
S ^$WINDOW("W","G","D","VALUE")="5/3/97" W $E(^$WINDOW("W","G","D","VALUE"),1,8)=("05/03/"_$E(T,7,8)),$E(^$WINDOW("W","G","D","VALUE"),9,10),!
;; ZDATEFORMAT: a letter in brackets or an empty slot, three of them, each
;; field once; three empty slots put the day first.
F V="[M]-[D]-[Y]","[D]-[O]-[A]","[M]-[O]-[D]","[d]-[M]-[Y]","[D]-[M]","[D]-[M]-[Y]-[]","[]-[]-[]","[D]-[Y]-[]","[DD]-[M]-[Y]","[X]-[M]-[Y]" D TRY^MWDT("ZDATEFORMAT",V)
;; Without SIZE the box is as wide as its fields' content with a
;; character's room each and the spin buttons; SIZE is the content's.
F F="[D]-[M]-[Y]","[D]-[O]-[A]","[Y]-[]-[]" S ^$WINDOW("W","G","E","TYPE")="ZDATE",^$WINDOW("W","G","E","POS")="10,100",^$WINDOW("W","G","E","ZDATEFORMAT")=F W F," ",^$WINDOW("W","G","E","SIZE"),! K ^$WINDOW("W","G","E")
S ^$WINDOW("W","G","E","TYPE")="ZDATE",^$WINDOW("W","G","E","POS")="10,100",^$WINDOW("W","G","E","ZDATEFORMAT")="[D]-[M]-[Y]",^$WINDOW("W","G","E","SIZE")="200,20" W ^$WINDOW("W","G","E","SIZE")," " S ^$WINDOW("W","G","E","SIZE")="10,20" W ^$WINDOW("W","G","E","SIZE"),! K ^$WINDOW("W","G","E")
;; ZMONTHS: twelve names, empty ones too; KILL gives the built-in ones.
F V="a#b#c#d#e#f#g#h#i#j#k#l","a#b#c#d#e#f#g#h#i#j#k","a#b#c#d#e#f#g#h#i#j#k#l#m","Jan#Feb#Mar#Apr#Mai#Jun#Jul#Aug#Sep#Okt#Nov#" D TRY^MWDT("ZMONTHS",V)
K ^$WINDOW("W","G","D","ZMONTHS") W ^$WINDOW("W","G","D","ZMONTHS"),!
;; Steps of the focused field (the day first): Up and Down carry into the
;; month and the year; SELECT fires once for each value changed.
S ^$WINDOW("W","G","D","ZDATEFORMAT")="[D]-[O]-[A]",^$WINDOW("W","G","D","VALUE")="01/03/2000",^$WINDOW("W","G","D","EVENT","SELECT")="D EV^MWDT"
S ^$DISPLAY(300,"FOCUS")="W,D"
D STEP^MWDT(40)
S ^$WINDOW("W","G","D","VALUE")="01/03/1999" D STEP^MWDT(40)
S ^$WINDOW("W","G","D","VALUE")="31/12/1998" D STEP^MWDT(38)
D STEP^MWDT(40)
D STEP^MWDT(38,5)
;; CHANGED follows the steps.
W ^$WINDOW("W","G","D","CHANGED"),!
;; Without CANCHANGE the steps do nothing.
S ^$WINDOW("W","G","D","CANCHANGE")=0 D STEP^MWDT(38) S ^$WINDOW("W","G","D","CANCHANGE")=1
;; A gadget killed in its own SELECT callback goes without harm.
S ^$WINDOW("W","G","D","EVENT","SELECT")="K ^$WINDOW(""W"",""G"",""D"") W ""killed"",!"
D RUN^MWDT("D KEY^MWDT(""D"",38)") W $D(^$WINDOW("W","G","D")),!
K ^$WINDOW("W")
