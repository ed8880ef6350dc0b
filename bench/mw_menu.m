;; A window whose menu bar opens a 200-item menu (captions, a separator
;; every tenth item, an accelerator on the first 24, a SELECT event each)
;; built and shown, then deleted: 50 times.  Runs on the window layer of a
;; display-free run.
;; repeat: 50
S ^$WINDOW("B","TITLE")="Bench",^$WINDOW("B","SIZE")="800,600" F I=1:1:200 S N="i"_$E(1000+I,2,4),^$WINDOW("B","M","F","CHOICE",N)="Item "_I,^$WINDOW("B","M","F","CHOICE",N,"EVENT","SELECT")="S^X" S:I#10=0 ^$WINDOW("B","M","F","CHOICE",N,"SEPARATOR")="" S:I<25 ^$WINDOW("B","M","F","CHOICE",N,"ACCELERATOR")="CTRL+F"_(I#12+1)
S ^$WINDOW("B","M","BAR","CHOICE","File","SUBMENU")="F",^$WINDOW("B","MENUBAR")="BAR"
K ^$WINDOW("B")
