;; A window's status bar under ZSTATUSBAR: absent until an attribute is
;; set, its defaults, the walk of its nine attributes, panes under FIELD
;; with their TYPE, STYLE, WIDTH and text, STRETCH, MESSAGE, SBPOS, KILL,
;; and the errors of refused values.
S ^$WINDOW("W","TITLE")="Bar",^$WINDOW("W","SIZE")="400,300"
W $D(^$WINDOW("W","ZSTATUSBAR")),"/",$O(^$WINDOW("W","ZSTATUSBAR","")),"/",$D(^$WINDOW("W","ZSTATUSBAR","VISIBLE")),!
;; The first SET makes it with every default.
S ^$WINDOW("W","ZSTATUSBAR","VISIBLE")=1
S A="" F  S A=$O(^$WINDOW("W","ZSTATUSBAR",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","ZSTATUSBAR",A)),"(",$D(^$WINDOW("W","ZSTATUSBAR",A)),") "
W !,$D(^$WINDOW("W","ZSTATUSBAR")),"/",$O(^$WINDOW("W","ZSTATUSBAR",""),-1),!
;; Panes: a text pane, a clock; a second clock is refused with 47; more
;; text panes are allowed.  Names walk in the window collation.
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b")="ready"
S ^$WINDOW("W","ZSTATUSBAR","FIELD","clock","TYPE")="TIME"
S ^$WINDOW("W","ZSTATUSBAR","FIELD","clock2","TYPE")="TIME"
W $EREF,!
W $D(^$WINDOW("W","ZSTATUSBAR","FIELD","clock2")),!
S ^$WINDOW("W","ZSTATUSBAR","FIELD",10)="ten"
S A="" F  S A=$O(^$WINDOW("W","ZSTATUSBAR","FIELD",A)) Q:A=""  W A,":",$D(^$WINDOW("W","ZSTATUSBAR","FIELD",A)),":",$G(^$WINDOW("W","ZSTATUSBAR","FIELD",A)),":",^$WINDOW("W","ZSTATUSBAR","FIELD",A,"TYPE")," "
W !,$D(^$WINDOW("W","ZSTATUSBAR","FIELD")),!
;; A pane's attributes: STYLE, TYPE, WIDTH.
S A="" F  S A=$O(^$WINDOW("W","ZSTATUSBAR","FIELD","b",A)) Q:A=""  W A,"=",^$WINDOW("W","ZSTATUSBAR","FIELD","b",A)," "
W !
;; The clock has no text: setting one is refused.  TYPE is given at the
;; pane's making: a SET of it changes nothing.
S ^$WINDOW("W","ZSTATUSBAR","FIELD","clock")="noon"
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b","TYPE")="CAPS" W ^$WINDOW("W","ZSTATUSBAR","FIELD","b","TYPE"),!
;; STYLE: the first comma piece; a word that is none is refused.
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b","STYLE")="POPOUT,X" W ^$WINDOW("W","ZSTATUSBAR","FIELD","b","STYLE"),!
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b","STYLE")="RAISED"
K ^$WINDOW("W","ZSTATUSBAR","FIELD","b","STYLE") W ^$WINDOW("W","ZSTATUSBAR","FIELD","b","STYLE"),!
;; WIDTH reads the width the bar gives the pane, in the bar's units.
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b","WIDTH")=120 W ^$WINDOW("W","ZSTATUSBAR","FIELD","b","WIDTH"),!
S ^$WINDOW("W","ZSTATUSBAR","FIELD","b","WIDTH")="-5"
S ^$WINDOW("W","ZSTATUSBAR","UNITS")="CHAR" W ^$WINDOW("W","ZSTATUSBAR","FIELD","b","WIDTH"),!
K ^$WINDOW("W","ZSTATUSBAR","UNITS") W ^$WINDOW("W","ZSTATUSBAR","UNITS"),!
;; STRETCH names a pane; killing that pane clears it.
S ^$WINDOW("W","ZSTATUSBAR","STRETCH")="nopane"
S ^$WINDOW("W","ZSTATUSBAR","STRETCH")=10 W ^$WINDOW("W","ZSTATUSBAR","STRETCH"),!
K ^$WINDOW("W","ZSTATUSBAR","FIELD",10) W $D(^$WINDOW("W","ZSTATUSBAR","STRETCH")),"/",$O(^$WINDOW("W","ZSTATUSBAR","FIELD","")),!
;; FIELD takes no value; MESSAGE; SBPOS only before the bar is made.
S ^$WINDOW("W","ZSTATUSBAR","FIELD")="x"
S ^$WINDOW("W","ZSTATUSBAR","MESSAGE")="Working" W ^$WINDOW("W","ZSTATUSBAR","MESSAGE"),"/",$D(^$WINDOW("W","ZSTATUSBAR","MESSAGE")),!
K ^$WINDOW("W","ZSTATUSBAR","MESSAGE") W $D(^$WINDOW("W","ZSTATUSBAR","MESSAGE")),!
S ^$WINDOW("W","ZSTATUSBAR","SBPOS")="TOP" W ^$WINDOW("W","ZSTATUSBAR","SBPOS"),!
S ^$WINDOW("W","ZSTATUSBAR","SBPOS")="LEFT"
;; Fonts and VISIBLE.
S ^$WINDOW("W","ZSTATUSBAR","FSTYLE")="ULINE,BOLD",^$WINDOW("W","ZSTATUSBAR","FSIZE")=10 W ^$WINDOW("W","ZSTATUSBAR","FSTYLE"),"/",^$WINDOW("W","ZSTATUSBAR","FSIZE"),!
S ^$WINDOW("W","ZSTATUSBAR","VISIBLE")=0 W ^$WINDOW("W","ZSTATUSBAR","VISIBLE") K ^$WINDOW("W","ZSTATUSBAR","VISIBLE") W ^$WINDOW("W","ZSTATUSBAR","VISIBLE"),!
;; No such attribute; a creation argument at the bar's level.
S ^$WINDOW("W","ZSTATUSBAR","COLOR")="1,2,3"
;; KILL of FIELD deletes every pane.
K ^$WINDOW("W","ZSTATUSBAR","FIELD") W $D(^$WINDOW("W","ZSTATUSBAR","FIELD")),"/",$O(^$WINDOW("W","ZSTATUSBAR","FIELD","")),!
;; KILL of ZSTATUSBAR: gone; a later SET starts again from the defaults,
;; without panes, SBPOS counting again.
S ^$WINDOW("W","ZSTATUSBAR","FIELD","p")="x"
K ^$WINDOW("W","ZSTATUSBAR") W $D(^$WINDOW("W","ZSTATUSBAR")),"/",$D(^$WINDOW("W","ZSTATUSBAR","FIELD","p")),!
S ^$WINDOW("W","ZSTATUSBAR","SBPOS")="TOP" W ^$WINDOW("W","ZSTATUSBAR","SBPOS"),"/",$D(^$WINDOW("W","ZSTATUSBAR","FIELD")),"/",^$WINDOW("W","ZSTATUSBAR","UNITS"),!
;; A window with UNITS gives the bar its units.
S ^$WINDOW("V","UNITS")="POINT",^$WINDOW("V","ZSTATUSBAR","MESSAGE")="hi" W ^$WINDOW("V","ZSTATUSBAR","UNITS"),!
K ^$WINDOW("W"),^$WINDOW("V")
;; A window with its status bar shown when the job halts: the window goes
;; with the job, before the program's own end.
S ^$WINDOW("W","TITLE")="s",^$WINDOW("W","ZSTATUSBAR","VISIBLE")=1
H
