;; volume: 640
; Every form of an extended reference to the job's own UCI, through SET,
; fetch, $DATA, $ORDER, $QUERY, name indirection, a naked reference after
; it, $NAME and KILL.  The environment is written back only for another UCI
; or an extended reference.
S Q=$C(34),U=Q_"MGR"_Q,V=Q_"SYS"_Q
S L="^|"_U_"|G;^["_U_"]G;^|"_U_","_V_"|G;^["_U_","_V_"]G;^|"_Q_"MGR,SYS"_Q_"|G;^["_Q_"MGR,SYS"_Q_"]G;^|"_Q_Q_"|G;^["_Q_Q_"]G"
F I=1:1:8 S F=$P(L,";",I) X "S "_F_"(I)=I*10" W I,": ",F," ",^G(I)," ",$D(@F)," ",$D(@F@(I))," ",$O(@F@("")),"/",$O(@F@(I),-1)," ",$Q(@F@(I-1)),!
F I=1:1:8 S F=$P(L,";",I) X "W "_F_"(I),"" "",^(I),"" "",$NA(^(I+1)),!"
F I=1:1:8 S F=$P(L,";",I) X "K "_F_"(I)" W $D(^G(I))
W !,$D(^G),!
; A naked reference after an extended one stays in the extended UCI.
S ^|"MGR"|N(1,2)=12,^(3)=13 W ^N(1,3)," ",$NA(^(4)),!
; Environments that name no UCI here: each is an error, never a crash.
W ^|"XYZ"|G(1)
W ^["XYZ"]G(1)
W ^|"SYS"|G(1)
W ^|"MG"|G(1)
W ^|"MGR,"|G(1)
W ^|"MGR,SY"|G(1)
W ^|"MGR,SYSX"|G(1)
W ^|"MGR,SYS","SYS"|G(1)
W ^|"MGR","SY"|G(1)
W ^["MGR","SYSX"]G(1)
W ^|"","SYS"|G(1)
W ^|"1AB"|G(1)
S ^|"XYZ"|G(1)=1
K ^|"XYZ"|G
W $D(^|"XYZ"|G),$O(^|"XYZ"|G("")),$Q(^|"XYZ"|G)
; A UCI and a volume group this system does not have: another system,
; which is not reachable from here.
W ^|"ABC","XYZ"|G(1)
S ^["ABC","XYZ"]G(1)=1
W $D(^G),!
; $ZUCI by number, by name and for the job.
W $ZUCI(0),"|",$ZUCI(""),"|",$ZUCI(1),"|",$ZUCI(1,0),"|",$ZUCI(1.9),"|",$ZUCI("1"),"|",$ZUCI(1,"0"),!
W $ZUCI(2),"|",$ZUCI(99),"|",$ZUCI(-1),"|",$ZUCI(0,0),"|",$ZUCI(1,1),"|",$ZUCI(1,32),"|",$ZUCI(1,-1),"|",$ZUCI("",0),"|",!
W $ZUCI("MGR"),"|",$ZUCI("MGR",""),"|",$ZUCI("MGR","SYS"),"|",$ZUCI("MGR","XYZ"),"|",$ZUCI("MGR",0),"|",!
W $ZUCI("XYZ"),"|",$ZUCI("mgr"),"|",$ZUCI("MG"),"|",$ZUCI("MGRS"),"|",$ZUCI("A-B"),"|",!
; VIEW of the job record's UCI word: only a UCI in use on a mounted group.
VIEW 2:$J:1 W $ZUCI(""),!
VIEW 2:$J:2
VIEW 2:$J:0
VIEW 2:$J:33
VIEW 2:$J:-1
VIEW 2:$J:65536
VIEW 2:$J+1:1
VIEW 3:$J:1
W $ZUCI(""),!
