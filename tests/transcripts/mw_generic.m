;; volume: 2048
;; The GENERIC gadget: its attributes with their defaults, DRAW's value
;; and $DATA, every drawing command read back in canonic form, the
;; malformed commands refused (the command under the key stays), keys in
;; collation order, replacing and killing commands, KILL of DRAW, huge
;; coordinates, DRAWTYPE counting only when the gadget is made, a gadget
;; drawing into a file never shown, and drawing into a gadget that is gone.
ZL
MWGN ;generic box helpers
TRY(K,V) N $ET S $ET="S $EC="""" W V,"" refused "",$P($EREF,"","",1,9),"" -> "",$G(^$WINDOW(""W"",""G"",""D"",""DRAW"",K)),! Q" S ^$WINDOW("W","G","D","DRAW",K)=V W V," -> ",^$WINDOW("W","G","D","DRAW",K),! Q
KEYS N K S K="" F  S K=$O(^$WINDOW("W","G","D","DRAW",K)) Q:K=""  W K,"=",^$WINDOW("W","G","D","DRAW",K),"; "
 W ! Q
SAFE(X) N $ET S $ET="S $EC="""" W ""error "",$EREF,! Q" X X W "done",! Q

ZS MWGN
S ^$WINDOW("W","TITLE")="Drawing",^$WINDOW("W","SIZE")="400,300"
S ^$WINDOW("W","G","D","TYPE")="GENERIC",^$WINDOW("W","G","D","POS")="10,10",^$WINDOW("W","G","D","SIZE")="200,100"
S A="" F  S A=$O(^$WINDOW("W","G","D",A)) Q:A=""  W A,"=",$G(^$WINDOW("W","G","D",A)),"(",$D(^$WINDOW("W","G","D",A)),") "
W !
;; DRAW's value is the number of commands; $DATA 1 when empty, 11 with commands.
W $D(^$WINDOW("W","G","D","DRAW")),"/",^$WINDOW("W","G","D","DRAW")
S ^$WINDOW("W","G","D","DRAW",1)="LINE,0,0,10,10" W " ",$D(^$WINDOW("W","G","D","DRAW")),"/",^$WINDOW("W","G","D","DRAW"),"/",$D(^$WINDOW("W","G","D","DRAW",1)),!
;; A SET of DRAW itself is accepted and changes nothing.
S ^$WINDOW("W","G","D","DRAW")=5 W ^$WINDOW("W","G","D","DRAW"),!
;; Every command, read back in canonic form.
F V="ARC,100,100,50,0,90","PIE,0.5,-1.25,10,-45,45.5","BOX,1,2,3,4","LINE,0.5,1,2.25,-3","OVAL,010,20,30,40","POINT,-0,5" D TRY^MWGN(2,V)
F V="DRAWTEXT,5,5,","DRAWTEXT,5,5,a,b","DRAWTEXT,+1.50,2,hello world" D TRY^MWGN(2,V)
F V="FCOLOR,","FCOLOR,65535,0,256","BCOLOR,,OPAQUE","BCOLOR,1,2,3,TRANSPARENT","DMODE,SOLID","DMODE,XOR" D TRY^MWGN(2,V)
F V="FILLPAT,SOLID","FILLPAT,BDIAGONAL","FILLPAT,NONE","PENSIZE,3","PENSIZE,-2","PENSIZE,32000" D TRY^MWGN(2,V)
F V="FFACE,M,SANS","FFACE,Courier","FSIZE,300","FSIZE,9.5","FSTYLE,ULINE,BOLD","FSTYLE,NORMAL","UNITS,REL","UNITS,CHAR","UNITS,PIXEL" D TRY^MWGN(2,V)
;; Malformed commands are refused; the command under the key stays.
S ^$WINDOW("W","G","D","DRAW",3)="BOX,0,0,5,5"
F V="LINE,0,0,10,10,","LINE,0,0,10","line,0,0,1,1","ARC","ARC,","LI,0,0,1,1","DRAWTEXT,5,5","BCOLOR,0,0,0","BCOLOR,1,2,OPAQUE" D TRY^MWGN(3,V)
F V="FILLPAT,solid","FILLPAT,SOLID,","DMODE,xor","FCOLOR,1,2","FCOLOR,70000,0,0","PENSIZE,40000","PENSIZE,1.5","FSIZE,0","FSTYLE,HEAVY","UNITS,INCH" D TRY^MWGN(3,V)
F V="POINT,1,x","POINT,1.,2","POINT,1e3,2","POINT, 1,2","FFACE,","BITMAP,0,0,F,/nonexistent/x.bmp","ICON,0,0","PICTURE,0,0,F,x.ico","BOX,1,2,3,4 " D TRY^MWGN(3,V)
;; Huge coordinates: kept in single precision; beyond it refused.
F V="LINE,0,0,99999999999999999999,12345678","POINT,-1234567890123,1","LINE,0,0,1"_$TR($J("",40)," ","9")_",1" D TRY^MWGN(4,V)
;; Keys in collation order: numbers by value, then texts.
K ^$WINDOW("W","G","D","DRAW") S ^$WINDOW("W","G","D","DRAW","A")="POINT,1,1",^$WINDOW("W","G","D","DRAW",10)="POINT,10,10",^$WINDOW("W","G","D","DRAW",2)="POINT,2,2",^$WINDOW("W","G","D","DRAW",1)="POINT,0,0"
D KEYS^MWGN
W $O(^$WINDOW("W","G","D","DRAW","")),"|",$O(^$WINDOW("W","G","D","DRAW","A")),"|",$O(^$WINDOW("W","G","D","DRAW",""),-1),"|",$O(^$WINDOW("W","G","D","DRAW",5)),"|",$O(^$WINDOW("W","G","D","DRAW",5),-1),"|",$O(^$WINDOW("W","G","D","DRAW",1),-1),!
;; Replacing a key keeps its place; killing one removes it; an absent key is nothing.
S ^$WINDOW("W","G","D","DRAW",2)="BOX,0,0,1,1" K ^$WINDOW("W","G","D","DRAW",10),^$WINDOW("W","G","D","DRAW",7)
D KEYS^MWGN W $D(^$WINDOW("W","G","D","DRAW",10)),$D(^$WINDOW("W","G","D","DRAW",7)),!
;; KILL of DRAW empties the list.
K ^$WINDOW("W","G","D","DRAW") W $D(^$WINDOW("W","G","D","DRAW")),"/",^$WINDOW("W","G","D","DRAW"),"/",$O(^$WINDOW("W","G","D","DRAW","")),"|",!
;; The attributes of the gadget's own.
S ^$WINDOW("W","G","D","FRAMED")=0,^$WINDOW("W","G","D","ZVIEWPORT")="10,-20" W ^$WINDOW("W","G","D","FRAMED"),^$WINDOW("W","G","D","ZVIEWPORT"),!
D SAFE^MWGN("S ^$WINDOW(""W"",""G"",""D"",""ZVIEWPORT"")=""1,2,3""") W ^$WINDOW("W","G","D","ZVIEWPORT"),!
D SAFE^MWGN("S ^$WINDOW(""W"",""G"",""D"",""ZVIEWPORT"")=""40000,0""") W ^$WINDOW("W","G","D","ZVIEWPORT"),!
K ^$WINDOW("W","G","D","FRAMED"),^$WINDOW("W","G","D","ZVIEWPORT") W ^$WINDOW("W","G","D","FRAMED"),^$WINDOW("W","G","D","ZVIEWPORT"),!
;; DRAWTYPE counts only when the gadget is made.
S ^$WINDOW("W","G","D","DRAWTYPE")="ZBITMAP,x.bmp" W ^$WINDOW("W","G","D","DRAWTYPE"),!
D SAFE^MWGN("S ^$WINDOW(""W"",""G"",""E"",""TYPE"")=""GENERIC"",^$WINDOW(""W"",""G"",""E"",""POS"")=""1,1"",^$WINDOW(""W"",""G"",""E"",""DRAWTYPE"")=""PAINT""")
;; A gadget that draws into a file is never shown; without SIZE it is
;; eight characters wide and eight lines high.
S ^$WINDOW("W","G","F","TYPE")="GENERIC",^$WINDOW("W","G","F","POS")="1,1",^$WINDOW("W","G","F","DRAWTYPE")="ZBITMAP,f.bmp"
W ^$WINDOW("W","G","F","DRAWTYPE")," ",^$WINDOW("W","G","F","VISIBLE")," ",^$WINDOW("W","G","F","SIZE") S ^$WINDOW("W","G","F","VISIBLE")=1 W " ",^$WINDOW("W","G","F","VISIBLE"),!
S ^$WINDOW("W","G","F","DRAW",1)="BOX,0,0,10,10" W ^$WINDOW("W","G","F","DRAW"),!
;; A gadget that is gone takes no drawing; a drawing of huge coordinates
;; is shown without harm.
S ^$WINDOW("W","G","D","DRAW",1)="LINE,0,0,99999999999999999999,99999999999999999999",^$WINDOW("W","G","D","DRAW",2)="OVAL,-99999999,-99999999,99999999,99999999"
;; So are an image, a point and a box far out, and a gadget placed and
;; sized far out of any window.
S ^$WINDOW("W","G","D","DRAW",3)="BITMAP,99999999999,0,F,f.bmp",^$WINDOW("W","G","D","DRAW",4)="POINT,99999999999,-99999999999",^$WINDOW("W","G","D","DRAW",5)="BOX,-99999999999,0,99999999999,1",^$WINDOW("W","G","D","DRAW",6)="LINE,99999999999,0,99999999999,5" W ^$WINDOW("W","G","D","DRAW"),!
ESTART 1 S ^$WINDOW("W","G","D","ZVIEWPORT")="1,1" ESTART 1 W ^$WINDOW("W","G","D","ZVIEWPORT"),!
S ^$WINDOW("W","G","D","POS")="99999999999,99999999999",^$WINDOW("W","G","D","SIZE")="99999999999,99999999999" W ^$WINDOW("W","G","D","POS")," ",^$WINDOW("W","G","D","SIZE"),!
S ^$WINDOW("W","G","D","POS")="-99999999999,-99999999999" W ^$WINDOW("W","G","D","POS"),!
D SAFE^MWGN("S ^$WINDOW(""W"",""G"",""D"",""SIZE"")=""-99999999999,1""") W ^$WINDOW("W","G","D","SIZE"),!
K ^$WINDOW("W","G","D")
D SAFE^MWGN("S ^$WINDOW(""W"",""G"",""D"",""DRAW"",1)=""LINE,0,0,1,1""")
W $D(^$WINDOW("W","G","D")),!
