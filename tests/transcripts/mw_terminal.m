;; dialogs: CANCEL;RETRY;RETRY;CANCEL;RETRY
;; Terminal windows as elements (MTERM, ZMTERM) without a display: what
;; each type has and its defaults, SETs that are refused, KILL of an
;; attribute, and the windows of devices 31-37 under ^$WINDOW.  A window
;; no device has opened yet reads POS, SIZE and ZSCROLLAREA as the frame
;; a device makes for it will have them.
S ^$WINDOW("T","TYPE")="MTERM",^$WINDOW("Z","TYPE")="ZMTERM"
F w="T","Z" S a="" F  S a=$O(^$WINDOW(w,a)) Q:a=""  W a,"=",$S($D(^$WINDOW(w,a))#2:^$WINDOW(w,a),1:"<"_$D(^$WINDOW(w,a))_">")," " I a="ZVTAREA" W !
;; An MTERM takes no MODAL of M's: it is application-modal.  A ZMTERM's
;; MODAL counts before its first apply only.
S ^$WINDOW("T","MODAL")="PARENT",^$WINDOW("Z","MODAL")="PARENT" W ^$WINDOW("T","MODAL"),"/",$D(^$WINDOW("Z","MODAL")),!
S ^$WINDOW("M","TYPE")="ZMTERM",^$WINDOW("M","MODAL")="PARENT",^$WINDOW("M","TITLE")="Mine" W ^$WINDOW("M","MODAL"),"/",^$WINDOW("M","TITLE"),"/",^$WINDOW("M","ITITLE"),!
;; The values of the terminal's own attributes, in their canonic forms; a
;; ZMTFONT without a width names the tallest font up to its height.
F v="132,50","1,1","32767,1" S ^$WINDOW("T","ZVTAREA")=v W ^$WINDOW("T","ZVTAREA")," "
W !
F v="8,16","8,16,T","8,,R",",12",",12,T","99,99" S ^$WINDOW("T","ZMTFONT")=v W ^$WINDOW("T","ZMTFONT")," "
W !
S ^$WINDOW("T","POS")="3,4",^$WINDOW("T","SIZE")="40,10",^$WINDOW("T","ZSCROLLAREA")="100,200",^$WINDOW("T","UNITS")="PIXEL",^$WINDOW("T","ZTBVISIBLE")=1,^$WINDOW("T","ZMAX")=1
F a="POS","SIZE","ZSCROLLAREA","UNITS","ZTBVISIBLE","ZMAX" W ^$WINDOW("T",a)," "
W !
;; KILL: ZMTFONT names the stock font again, ZVTAREA is 80 by 24, UNITS
;; CHAR, TITLE the name; POS, SIZE and ZSCROLLAREA read the window's own
;; again (the place it was given when made, its screen and history).
F a="ZMTFONT","ZVTAREA","UNITS","TITLE","POS","SIZE","ZSCROLLAREA","ZTBVISIBLE","ZMAX","ZPROTECT" K ^$WINDOW("T",a) W a,"=",$S($D(^$WINDOW("T",a))#2:^$WINDOW("T",a),1:"<>")," "
W !
;; Refused values leave the value as it was: each is MWAPI error 47.
S ^$WINDOW("T","ZVTAREA")="100,30",^$WINDOW("T","ZMTFONT")="10,20,R"
S ^$WINDOW("T","ZVTAREA")="0,24"
S ^$WINDOW("T","ZVTAREA")="80"
S ^$WINDOW("T","ZVTAREA")="32768,2"
S ^$WINDOW("T","ZMTFONT")="100,8"
S ^$WINDOW("T","ZMTFONT")="8,16,X"
S ^$WINDOW("T","ZMTFONT")="0,0"
S ^$WINDOW("T","ZMTFONT")="8,16,R,1"
S ^$WINDOW("T","SIZE")="-1,5"
S ^$WINDOW("T","UNITS")="FURLONG"
W ^$WINDOW("T","ZVTAREA"),"/",^$WINDOW("T","ZMTFONT"),"/",$D(^$WINDOW("T","SIZE")),"/",^$WINDOW("T","UNITS"),!
;; Attributes of the other type, and those no terminal has.
S ^$WINDOW("T","ICON")="x.ico"
S ^$WINDOW("T","MIN")=1
S ^$WINDOW("Z","COLOR")="255,0,0"
S ^$WINDOW("Z","EVENT","CLOSE")="X^Y"
S ^$WINDOW("Z","G","B","TYPE")="BUTTON"
S ^$WINDOW("Z","ICON")="nosuch.ico"
W $D(^$WINDOW("Z","ICON")),!
;; A DISPLAY other than 300 is MWAPI error 47; the window is made with 300.
S ^$WINDOW("D","TYPE")="ZMTERM",^$WINDOW("D","DISPLAY")=7
W ^$WINDOW("D","DISPLAY"),!
K ^$WINDOW("D"),^$WINDOW("M")
;; OPEN 31 on a fresh system makes a ZMTERM named 31 with the title of a
;; terminal window; CLOSE takes it away again.
O 31 W $D(^$WINDOW(31)),"/",^$WINDOW(31,"TYPE"),"/",^$WINDOW(31,"TITLE"),"/",^$WINDOW(31,"UNITS"),!
;; The window shows the device's screen: its geometry reads back live.
U 31 W "abc" U 0 W ^$WINDOW(31,"SIZE"),"/",^$WINDOW(31,"ZSCROLLAREA"),"/",^$WINDOW(31,"ZMTFONT"),!
;; KILL of a terminal window open as a device is MWAPI error 51: the
;; window and the device go on.
K ^$WINDOW(31)
W $EREF,"/",$D(^$WINDOW(31)),!
K ^$WINDOW
W $EREF,"/",$D(^$WINDOW(31)),$D(^$WINDOW("T")),$D(^$WINDOW("Z")),!
U 31 W "def" S B=$J("",6),R=$&ZVK.READVIDEO(.B,0,0,0,6,1,0) U 0 W R,"|",B,!
;; The device's title, position and size reach the element; M's SETs
;; reach the window.
U 31:(:::::::::"Log") U 0 W ^$WINDOW(31,"TITLE"),!
S ^$WINDOW(31,"TITLE")="Renamed",^$WINDOW(31,"SIZE")="20,5" W ^$WINDOW(31,"TITLE"),"/",^$WINDOW(31,"SIZE"),!
S ^$WINDOW(31,"UNITS")="PIXEL" W ^$WINDOW(31,"SIZE"),"/",^$WINDOW(31,"ZSCROLLAREA"),! S ^$WINDOW(31,"UNITS")="CHAR"
S ^$WINDOW(31,"ZTBVISIBLE")=1 W ^$WINDOW(31,"ZTBVISIBLE"),"/",^$WINDOW(31,"SIZE"),!
;; Another font keeps the cells the window shows.
S ^$WINDOW(31,"ZMTFONT")="8,16,T" W ^$WINDOW(31,"ZMTFONT"),"/",^$WINDOW(31,"SIZE") S ^$WINDOW(31,"UNITS")="PIXEL" W "/",^$WINDOW(31,"SIZE"),! S ^$WINDOW(31,"UNITS")="CHAR"
C 31 W $D(^$WINDOW(31)),!
;; A window M made before the device opened it stays when the device
;; closes; its attributes shape the window the device shows.
S ^$WINDOW(32,"TYPE")="MTERM",^$WINDOW(32,"ZVTAREA")="100,30",^$WINDOW(32,"ZSCROLLAREA")="120,200",^$WINDOW(32,"TITLE")="Before"
;; (A rectangle as wide or as high as the screen is read, one cell more
;; is refused: 0 read, 1 refused.)
O 32 U 32 S B=$J("",200) F a="0,0,100,1","0,0,101,1","0,0,1,30","0,0,1,31","119,0,1,1","120,0,1,1" X "S R(a)=$&ZVK.READVIDEO(.B,0,"_a_",0)"
U 0 S a="" F  S a=$O(R(a)) Q:a=""  W R(a)
W "/",^$WINDOW(32,"TITLE"),"/",^$WINDOW(32,"ZSCROLLAREA"),"/",^$WINDOW(32,"SIZE"),!
C 32 W $D(^$WINDOW(32)),"/",^$WINDOW(32,"TITLE"),!
;; A buffer smaller than the screen is as large as the screen.
S ^$WINDOW(35,"TYPE")="ZMTERM",^$WINDOW(35,"ZSCROLLAREA")="10,5" O 35 W ^$WINDOW(35,"ZSCROLLAREA"),! C 35 K ^$WINDOW(35)
;; A window of another type under that name cannot be the device's.
S ^$WINDOW(33,"TITLE")="plain"
O 33
W $D(^$WINDOW(33)),!
;; The user is asked whether to try again: Retry makes the OPEN busy (with
;; a time-out it ends with $TEST 0; without one it tries again a second
;; later), Cancel fails it.
O 33::0 W $T,!
O 33
K ^$WINDOW(33)
;; A window whose screen no buffer can hold cannot be made: the user is
;; asked the same; with nobody left to answer, Cancel (the default) fails
;; the OPEN rather than trying for ever.  M's window stays, unbound.
S ^$WINDOW(37,"TYPE")="ZMTERM",^$WINDOW(37,"ZVTAREA")="20,32767"
O 37::0 W $T,!
O 37
W $D(^$WINDOW(37)) K ^$WINDOW(37) W $D(^$WINDOW(37)),!
;; ZVTAREA and ZSCROLLAREA of a window its device shows resize the screen
;; at once: the video functions reach the new screen (a rectangle as wide
;; or as high as the screen is read, 0; one cell more is refused, 1), the
;; text stays.
O 36 U 36 W "kept" S B=$J("",200),R=$&ZVK.READVIDEO(.B,0,0,0,4,1,0) U 0 W $E(B,1,4),!
S ^$WINDOW(36,"ZVTAREA")="100,30" U 36 F a="0,0,100,1","0,0,101,1","0,0,1,30","0,0,1,31","0,0,4,1" X "S R(a)=$&ZVK.READVIDEO(.B,0,"_a_",0)"
U 0 W R("0,0,4,1"),R("0,0,100,1"),R("0,0,101,1"),R("0,0,1,30"),R("0,0,1,31"),"/",^$WINDOW(36,"ZVTAREA"),"/",^$WINDOW(36,"SIZE"),"/",$E(B,1,4),! K R
S ^$WINDOW(36,"ZVTAREA")="20,5" U 36 F a="0,0,20,1","0,0,21,1","0,0,1,5","0,0,1,6" X "S R(a)=$&ZVK.READVIDEO(.B,0,"_a_",0)"
U 0 W R("0,0,20,1"),R("0,0,21,1"),R("0,0,1,5"),R("0,0,1,6"),"/",^$WINDOW(36,"SIZE"),! K R
;; A wider buffer: the screen stays 20 wide, its lines reach column 150.
S ^$WINDOW(36,"ZSCROLLAREA")="150,600" U 36 F a="0,0,21,1","130,0,20,1","131,0,20,1" X "S R(a)=$&ZVK.READVIDEO(.B,0,"_a_",0)"
U 0 W R("0,0,21,1"),R("130,0,20,1"),R("131,0,20,1"),"/",^$WINDOW(36,"ZSCROLLAREA"),! K R
;; A buffer no window can have is MWAPI error 47; the screen stays.
S ^$WINDOW(36,"ZSCROLLAREA")="150,40000"
W ^$WINDOW(36,"ZSCROLLAREA"),"/",^$WINDOW(36,"ZVTAREA"),!
C 36 W $D(^$WINDOW(36)),!
;; A closed device's window can be killed; KILL ^$WINDOW takes all.
K ^$WINDOW(32) W $D(^$WINDOW(32)),!
O 34 C 34 K ^$WINDOW W $D(^$WINDOW),!
