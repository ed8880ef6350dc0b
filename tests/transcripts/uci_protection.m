;; volume: 640
;; second: 1536
; A group of two files: the manager UCI MGR and the application UCI APP.
; A job in APP may not reach the globals of MGR (other than reading "%"
; globals, which other UCIs of the group may read); a job in MGR, the
; manager, may reach every UCI.
S ^M(1)="m1",^%P(1)="p1",^|"APP"|A(1)="a1" W $ZUCI(""),"|",$ZUCI(0),"|",$ZUCI(2),"|",$ZUCI("APP"),!
VIEW 2:$J:2 W $ZUCI(""),"|",$ZUCI(0),!
W ^|"MGR"|M(1)
W $D(^|"MGR"|M)
W $O(^|"MGR"|M(""))
W $Q(^|"MGR"|M)
S ^|"MGR"|M(2)=2
K ^|"MGR"|M
K ^|"MGR"|M(1)
W ^|"MGR"|N(1)
S ^|"MGR"|N(1)=1
W ^|"MGR"|%P(1)," ",$D(^|"MGR"|%P(1))," ",$O(^|"MGR"|%P(""))," ",^(1),!
S ^|"MGR"|%P(2)=2
K ^|"MGR"|%P
; Its own UCI, plainly or extended, in every form.
S ^A(2)="a2" W ^A(1)," ",^|"APP"|A(1)," ",^["APP","APP"]A(2)," ",^|"APP,APP"|A(2)," ",^(1)," ",$NA(^(3)),!
; A naked reference after a refused one names the same UCI: refused too.
W ^|"MGR"|M(1)
W ^(1)
; Back in the manager UCI: everything there is as it was, and APP is open.
VIEW 2:$J:1 W $ZUCI(""),!
W ^M(1)," ",$D(^M(2))," ",^%P(1)," ",$D(^%P(2))," ",$D(^N),!
W ^|"APP"|A(1)," ",$D(^|"APP"|A)," ",$O(^|"APP"|A(""),-1)," ",$Q(^|"APP"|A(1))," ",$NA(^(3)),!
S ^|"APP"|A(3)=3 K ^|"APP"|A(1) W $O(^|"APP"|A(""))," ",^["APP"]A(3),!
