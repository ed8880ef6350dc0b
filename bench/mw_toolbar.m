;; A window with a 40-button toolbar (images, tooltips, an accelerator each)
;; built and shown, then deleted: 50 times.  Runs on the window layer of a
;; display-free run.
;; repeat: 50
S ^$WINDOW("B","TITLE")="Bench",^$WINDOW("B","SIZE")="800,600" F I=1:1:40 S N="b"_$E(100+I,2,3),^$WINDOW("B","TB","T","CHOICE",N)=N,^$WINDOW("B","TB","T","CHOICE",N,"IMAGE")=I#8,^$WINDOW("B","TB","T","CHOICE",N,"ZTOOLTIP")="Button "_I,^$WINDOW("B","TB","T","CHOICE",N,"ACCELERATOR")="CTRL+F"_(I#12+1)
K ^$WINDOW("B")
