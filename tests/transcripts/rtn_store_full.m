;; args: +ZVKIXX +STAPSIZE=512
;; volume: 520
ZR  ZI "R() Q ""old""" ZS R
F I=1:1:600 S ^G(I)=$J("",900)
ZR  F I=1:1:200 ZI "R"_I_"() Q ""new"" ; a comment to make the routine take several blocks "_I
ZS R
W $$^R(),"|",$T(^R),!
ZR  ZI "Q() Q ""q""" ZS Q
K ^G
ZS Q
ZR  F I=1:1:200 ZI "R"_I_"() Q ""new"" ; a comment to make the routine take several blocks "_I
ZS R
W $$^R(),"|",$$R200^R(),"|",$$^Q(),!
