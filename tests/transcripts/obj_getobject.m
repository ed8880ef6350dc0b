;; volume: 2048
;; classes: inproc
ZL
OBG ;getting objects: what each gives or raises
TRY(c) N $ET,e S e="ok",$ET="S e=$P($ZE,"">"")_"">""_$P($ZE,"":"",4,9),$EC="""" Q" X c W c," -> ",e,! Q

ZS OBG
W $ZHOST(0,"printf 'from a file' >doc.zwt; printf 'other' >doc.txt"),!
S D=$GETOBJECT("doc.zwt") W "by file: ",D.Name," ",D.Where,!
S E=$GETOBJECT("doc.txt","ZvkTest.Widget.1") W "by file and class: ",E.Name,!
S F=$GETOBJECT("","{6A1C0B32-7E55-4C1A-9F0D-3B8E2D4C5A01}") W "by class, no file: ",F.Name,"|",F.Where,!
W "three objects: ",D.Objects,! K D,E,F
F c="W $GETOBJECT(""doc.txt"")","W $GETOBJECT(""absent.zwt"")","W $GETOBJECT(,""ZvkTest.Widget"")","W $GETOBJECT(,""No.Such"")","W $GETOBJECT(""absent.zwt"",""ZvkTest.Widget"")","W $GETOBJECT()","W $GETOBJECT(,)" D TRY^OBG(c)
