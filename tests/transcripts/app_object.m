;; The application object "ZVKGUI.APPOBJECT" from M: made by ProgID and by
;; $GETOBJECT with an empty name, HIMETRIC lengths in screen pixels (96 an
;; inch, y growing upward, 16 bits), and pictures only of bitmap files.
S A=$CREATEOBJECT("ZVKGUI.APPOBJECT") W A.HiMetricToPixels(2540,1)," ",A.HiMetricToPixels(2540,0)," ",A.himetrictopixels(0,0)," ",A.HiMetricToPixels(-254,1)," ",A.HiMetricToPixels(2540000,1),!
S B=$GETOBJECT("","ZVKGUI.APPOBJECT") W B.HiMetricToPixels(1270,0),!
;; Texts that name no bitmap, or a bitmap that is not there, give no picture.
F t="","nonsense","I,x.ico","F,/no/such/picture","F,/no/such/picture.bmp","R,module,1" S P=A.LoadPicture(t) W $OBJREFERENCE(P)," "
W !
W A.HiMetricToPixels(1)
W A.Nothing(1)
K A,B W "released",!
