;; volume: 2048
;; Images read from a module: a shared library that exports its pictures
;; by number, named "R,module,number".  The command module's library, found
;; in the program's folder, holds the toolbox picture (202, 16 by 16) and
;; the object's face (204, 24 by 24); a bare name gets ".dll", which finds
;; the library of that stem.  A module that does not load, or has no
;; picture of the number, loads nothing: error 47, and the element keeps
;; its plain look.
ZL
MWMI ;images of modules
H(G) Q $&MWAPI.GetHWND(^$WINDOW("W","G",G,"ID"))
DRAWN(G) N h S h=$$H(G),X=$&MWAPI.SendWindowMessage(h,243,1,0),d=$&MWAPI.SendWindowMessage(h,242,0,0)#8\4,X=$&MWAPI.SendWindowMessage(h,243,0,0) Q d
SHOW(G) W ^$WINDOW("W","G",G,"RESOURCE")," ",^$WINDOW("W","G",G,"SIZE")," drawn=",$$DRAWN(G),! Q

ZS MWMI
S ^$WINDOW("W","TITLE")="Modules",^$WINDOW("W","SIZE")="300,200",^$WINDOW("W","UNITS")="PIXEL"
S ^$WINDOW("W","G","B","TYPE")="BUTTON",^$WINDOW("W","G","B","POS")="10,10",^$WINDOW("W","G","B","SIZE")="80,30",^$WINDOW("W","G","B","TITLE")="Go",^$WINDOW("W","G","B","RESOURCE")="R,libzvkole.so,204,B",^$WINDOW("W","G","B","ZIMAGE")="FULL"
D SHOW^MWMI("B")
S ^$WINDOW("W","G","B","RESOURCE")="R,libzvkole,202,B"
D SHOW^MWMI("B")
;; No picture of that number, no such module, a library without pictures.
S ^$WINDOW("W","G","B","RESOURCE")="R,libzvkole.so,203,B"
W $EREF," drawn=",$$DRAWN^MWMI("B"),!
S ^$WINDOW("W","G","B","RESOURCE")="R,nosuchmodule,202,B"
W $EREF," drawn=",$$DRAWN^MWMI("B"),!
S ^$WINDOW("W","G","B","RESOURCE")="R,libzvkapi.so,202,B"
W $EREF," drawn=",$$DRAWN^MWMI("B"),!
;; A window's icon from the module.
S ^$WINDOW("W","ICON")="R,libzvkole.so,202"
W ^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="R,libzvkole.so,205"
W $EREF,!
;; An icon held in a module file, "F,name.dll,index": the icon at that
;; place among the library's icons (none given: the first), found as the
;; pictures are.  An index past its icons, a module that does not load and
;; a library without icons are refused with error 47.
S ^$WINDOW("W","ICON")="F,libzvkole.dll,1"
W ^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="F,libzvkole.dll"
W ^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="F,zvkole.exe,0"
W ^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="F,libzvkole.dll,2"
W $EREF," ",$P($EC,",",2),! S $EC=""
S ^$WINDOW("W","ICON")="F,nosuchmodule.dll,0"
W $EREF," ",$P($EC,",",2),! S $EC=""
S ^$WINDOW("W","ICON")="F,libzvkapi.dll,0"
W $EREF," ",$P($EC,",",2),! S $EC=""
;; The program's own name gives its own icon.
S ^$WINDOW("W","ICON")="F,zvkgui.exe"
W ^$WINDOW("W","ICON"),!
S ^$WINDOW("W","ICON")="F,zvkgui.exe,1"
W $EREF," ",$P($EC,",",2),! S $EC=""
;; A symbol shows an icon of the module too.
S ^$WINDOW("W","G","S","TYPE")="SYMBOL",^$WINDOW("W","G","S","POS")="10,60",^$WINDOW("W","G","S","RESOURCE")="F,libzvkole.dll,0"
W ^$WINDOW("W","G","S","RESOURCE"),!
S ^$WINDOW("W","G","S","RESOURCE")="F,libzvkole.dll,9"
W $EREF," ",$P($EC,",",2),! S $EC=""
