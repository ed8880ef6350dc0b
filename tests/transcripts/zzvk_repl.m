;; volume: 2048
;; second: 1024
;; load: %zvkrepl
S ^X=0,^X(1)=1,^X(2,"a")="two a",^X(3)=3
W $$COPY^%zvkrepl("X","MGR","APP"),",",^|"APP"|X(2,"a"),",",^|"APP"|X
W "[",$$DIFF^%zvkrepl("X","MGR","APP"),"]"
S ^|"APP"|X(2,"a")="changed" W $$DIFF^%zvkrepl("X","MGR","APP")
S ^|"APP"|X(2,"a")="two a",^|"APP"|X(2,"b")=1 W $$DIFF^%zvkrepl("X","MGR","APP"),",",$$DIFF^%zvkrepl("X","APP","MGR")
K ^|"APP"|X(2,"b"),^|"APP"|X(3) W $$DIFF^%zvkrepl("X","MGR","APP")
K ^|"APP"|X W $$DIFF^%zvkrepl("X","MGR","APP"),",",$$COPY^%zvkrepl("X","MGR","APP")
S ^|"APP"|X=5 W $$DIFF^%zvkrepl("X","MGR","APP")
S ^|"APP"|X=0,^|"APP"|Y(1)=1 W "[",$$DIFF^%zvkrepl("X","MGR","APP"),"]",$$COPY^%zvkrepl("Y","MGR","APP"),$D(^|"APP"|Y)
W $$COPY^%zvkrepl("1X","MGR","APP"),",",$$DIFF^%zvkrepl("X","mgr","APP")
D CHECK^%zvkrepl("X","MGR","APP")
S ^X(9)=9 D CHECK^%zvkrepl("X","MGR","APP")
D ^%zvkrepl
