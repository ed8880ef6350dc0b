;; volume: 2048
S L=$&LOADLIB("libc.so.6") W L>0,!
W $&CALLENTRY(L,"abs",$C(255,255,255,251)),"/",$T,!
W $&CALLENTRY(L,"abs",$C(255,255,255,251,9,9)),"/",$&CALLENTRY(L,"toupper",$C(0,0,0,97)),!
W $&CALLENTRY(L,"nosuch",""),"/",$T,!
W $&CALLENTRY(12345,"abs",""),"/",$T,!
S F=$&FINDENTRY(L,"getpid") W F>0,"/",$&FINDENTRY(L,"nosuch"),"/",$&FINDENTRY(7,"abs"),!
D &XCINIT(F),&XCINIT(0),&XCINIT(99) W $&XCINIT(F),!
S M=$&LOADLIB("libc.so.6") W M=L,"/",$&FREELIB(L),$&FREELIB(L),$&FREELIB(L),!
W $&FINDENTRY(L,"abs"),"/",$&CALLENTRY(L,"abs",$C(0,0,0,1)),!
W $&LOADLIB("/no/such/lib.so"),$&LOADLIB("/etc/hostname"),$&LOADLIB(""),!
S P=$&GetFileNameOfModule W $E(P,$L(P)-5,$L(P)),!
F p="\StringFileInfo\040904E4\ProductName","\stringfileinfo\040904e4\companyname","\StringFileInfo\040904E4\Nothing","\VarFileInfo\Translation","\" K V W p,": ",$&GetVersionInfo(P,p,.V)," ",$L(V),! I p["Product" W V,!
S V="x" W $&GetVersionInfo("/etc/hostname","\",.V),$L(V),!
W $&"REG_LIST_PKT_LINKS"(.E),"|",E,!
W $&"REG_SET_PKT_LINK"("L1",.S,.T),S,T," ",$&"REG_SET_PKT_LINK"("L1",.S,.T),S,T," ",$&"REG_SET_PKT_LINK"("L2",.S,.T),S,T,!
W $&"REG_LIST_PKT_LINKS"(.E),"|",E,!
W $&ReadRegEntry("System\CurrentControlSet\Services\ZVKPKT","Group","","-2147483646"),"|",$&ReadRegEntry("System\CurrentControlSet\Services\ZVKPKT\Links","l1","","-2147483646"),!
W $&"REG_DEL_PKT_LINK"("L1",.S),S," ",$&"REG_DEL_PKT_LINK"("L1",.S),S," ",$&"REG_DEL_PKT_LINK"("L1",.S),S,!
W $&"REG_LIST_PKT_LINKS"(.E),"|",E,!
W $&"REG_NET_CARDS"(.E),"|",E,!
W $&ReadProfileEntry("Win","Size"),"|",$&ReadProfileEntry("Win","Size","80x25"),!
W $&WriteProfileEntry("Win","Size","132x50"),$&WriteProfileEntry("Win","Font","Mono"),$&WriteMPrflEntry("Win","Size","machine"),!
W $&ReadProfileEntry("WIN","size"),"|",$&ReadMPrflEntry("Win","Size"),!
S E=$&GetProfileSectionEntries("Win") W $L(E),":",$TR(E,$C(0),","),"|",$TR($&GetProfileSectionNames(),$C(0),","),!
W $&DeleteProfileEntry("Win","Size"),"|",$&ReadProfileEntry("Win","Size","gone"),"|",$&DeleteProfileEntry("Win","Size"),!
W $&DeleteProfileSection("Nothing"),$&DeleteProfileSection("Win"),"|",$L($&GetProfileSectionNames()),!
W $TR($&GetRegSectionNames(),$C(0),","),"|",$TR($&GetRegSectionNames("","-2147483646"),$C(0),","),!
D &ModifyRegConfig("App","Maker") W $&WriteProfileEntry("S","K","v"),"|",$&ReadRegEntry("Software\Maker\App\S","K"),!
D &ResetRegConfig W $&ReadProfileEntry("S","K","default again"),!
