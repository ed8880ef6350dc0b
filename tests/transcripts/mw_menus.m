;; Menus from M: a new menu's attributes, items in name order with their
;; captions and attributes, the refused values, submenus (missing, its
;; own menu, a menu already under another item, a loop), KILL of items and
;; of CHOICE, a deleted submenu, a free popup without POS or focus, and a
;; menu that refuses its 256th item.
S ^$WINDOW("W","TITLE")="w",^$WINDOW("W","M","F","CHOICE","Open")="&Open"
S A="" F  S A=$O(^$WINDOW("W","M","F",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","M","F",A)),"/",$D(^$WINDOW("W","M","F",A)),!
W $L(^$WINDOW("W","M","F","ID")),!
S ^$WINDOW("W","M","F","CHOICE","Close")="",^$WINDOW("W","M","F","CHOICE","Exit","SEPARATOR")=""
S A="" F  S A=$O(^$WINDOW("W","M","F","CHOICE",A)) Q:A=""  W A,"=",^$WINDOW("W","M","F","CHOICE",A),"/",$D(^$WINDOW("W","M","F","CHOICE",A)),!
S I="Open" F A="ACCELERATOR=CTRL+O","ZMESSAGE=Opens","AID=o1","MARKER=M,CHECK","YA=5" S ^$WINDOW("W","M","F","CHOICE",I,$P(A,"="))=$P(A,"=",2)
S A="" F  S A=$O(^$WINDOW("W","M","F","CHOICE",I,A)) Q:A=""  W A,"=",$G(^$WINDOW("W","M","F","CHOICE",I,A)),"/",$D(^$WINDOW("W","M","F","CHOICE",I,A)),!
S ^$WINDOW("W","M","F","CHOICE",I,"ACCELERATOR")="CTRL+NOSUCH"
W $EREF,"/",^$WINDOW("W","M","F","CHOICE",I,"ACCELERATOR"),!
S ^$WINDOW("W","M","F","CHOICE",I,"SEPARATOR")="x"
W $EREF,"/",$D(^$WINDOW("W","M","F","CHOICE",I,"SEPARATOR")),!
S ^$WINDOW("W","M","F","CHOICE",I,"EVENT","CLICK")="C"
W $EREF,!
S ^$WINDOW("W","M","F","CHOICE","Close","TYPE")="X"
W $EREF,!
S ^$WINDOW("W","M","F","ACTIVE")=0,^$WINDOW("W","M","F","CHOICE")="ignored",^$WINDOW("W","M","F","ID")="ignored" W ^$WINDOW("W","M","F","ACTIVE"),$D(^$WINDOW("W","M","F","CHOICE","Open")),!
K ^$WINDOW("W","M","F","ACTIVE"),^$WINDOW("W","M","F","CHOICE",I,"AID"),^$WINDOW("W","M","F","CHOICE",I,"MARKER") W ^$WINDOW("W","M","F","ACTIVE"),$D(^$WINDOW("W","M","F","CHOICE",I,"AID")),$D(^$WINDOW("W","M","F","CHOICE",I,"MARKER")),!
;; Submenus
S ^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")="NOSUCH"
W $EREF,"/",$D(^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")),!
S ^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")="F"
W $EREF,"/",$D(^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")),!
S ^$WINDOW("W","M","SUB","CHOICE","One")="",^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")="SUB"
W $EREF,"/",^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU"),!
S ^$WINDOW("W","M","F","CHOICE","Close","SUBMENU")="SUB"
W $EREF,"/",$D(^$WINDOW("W","M","F","CHOICE","Close","SUBMENU")),!
S ^$WINDOW("W","M","SUB","CHOICE","One","SUBMENU")="F"
W $EREF,"/",$D(^$WINDOW("W","M","SUB","CHOICE","One","SUBMENU")),!
K ^$WINDOW("W","M","SUB") W $D(^$WINDOW("W","M","F","CHOICE","Exit","SUBMENU")),!
S ^$WINDOW("W","M","F","CHOICE","Close","SUBMENU")="F2",^$WINDOW("W","M","F2","CHOICE","x")=""
W $EREF,"/",^$WINDOW("W","M","F","CHOICE","Close","SUBMENU"),!
;; Items go with KILL; KILL of CHOICE takes them all.
K ^$WINDOW("W","M","F","CHOICE","Close") W $O(^$WINDOW("W","M","F","CHOICE","")),"/",$O(^$WINDOW("W","M","F","CHOICE",""),-1),!
K ^$WINDOW("W","M","F","CHOICE") W $D(^$WINDOW("W","M","F","CHOICE")),!
;; A free popup needs POS, and the focus in its window; VISIBLE reads 0
;; again after every request.
S ^$DISPLAY(300,"FOCUS")="W",^$WINDOW("W","M","F","CHOICE","A")="",^$WINDOW("W","M","F","VISIBLE")=1
W $EREF,"/",^$WINDOW("W","M","F","VISIBLE"),!
S ^$WINDOW("W","M","F","POS")="1,1",^$WINDOW("W","M","F","VISIBLE")=1
W ^$WINDOW("W","M","F","VISIBLE"),"/",^$WINDOW("W","M","F","UNITS"),!
;; POS reads the popup's place in the menu's UNITS as they are now.
S ^$WINDOW("W","M","F","POS")="16,32",^$WINDOW("W","M","F","UNITS")="CHAR" W ^$WINDOW("W","M","F","POS"),!
K ^$WINDOW("W","M","F","UNITS") W ^$WINDOW("W","M","F","POS"),!
S ^$WINDOW("W2","TITLE")="other"
S ^$DISPLAY(300,"FOCUS")="W2",^$WINDOW("W","M","F","VISIBLE")=1
W $EREF,"/",^$WINDOW("W","M","F","VISIBLE"),!
;; 255 items fit; the 256th is refused, and nothing is made.
F J=1:1:255 S ^$WINDOW("W","M","BIG","CHOICE",J)=""
S ^$WINDOW("W","M","BIG","CHOICE",256)=""
W $EREF,"/",$D(^$WINDOW("W","M","BIG","CHOICE",256)),"/",$O(^$WINDOW("W","M","BIG","CHOICE",""),-1),!
;; A window has command slots for 240 menus and toolbars: the 241st menu
;; is refused with error -1 and gets no slot; once a menu is deleted its
;; slot goes to the next one.
S ^$WINDOW("X","TITLE")="x" F J=1:1:240 S ^$WINDOW("X","M","M"_J,"CHOICE","a")=""
S ^$WINDOW("X","M","M241","CHOICE","a")=""
W $EREF,!
K ^$WINDOW("X","M","M7") S ^$WINDOW("X","M","M242","CHOICE","a")="" W $EREF,!
