;; The host functions of the package MWAPI: conversions between the ANSI
;; and OEM character sets, fixed answers of the inter-process interface,
;; starting programs, help requests checked before the (absent) viewer,
;; element reference texts, z-order, MDI arrangement, point conversion and
;; key names.
W $A($&MWAPI.AnsiToOem($C(233,65,128))),",",$A($&MWAPI.AnsiToOem($C(233,65))),",",$L($&MWAPI.AnsiToOem($C(233,65,0,66))),!
W $A($&MWAPI.OemToAnsi($C(130))),",",$&MWAPI.OemToAnsi("plain")=$&MWAPI.AnsiToOem("plain"),!
;; An argument longer than the 4094-byte result area is cut to it.
W $L($&MWAPI.AnsiToOem($J("",5000))),!
D &MWAPI.Beep("m,w") D &MWAPI.Beep() D &MWAPI.Beep("") W "beeps",!
W $&MWAPI.PDisplay()," ",$&MWAPI.Version()," ",$&MWAPI.ClientEndEvent()," ",$&MWAPI.ClientWrite("x")," ",$&MWAPI.ServerRespond("y")," ",$&MWAPI.Suspend(),!
S X="abc" W $&MWAPI.ClientRead(.X),"[",X,"] ",$&MWAPI.ServerRead(.X)," ",$&MWAPI.ClientGetEvent(.X),!
D &MWAPI.Close D &MWAPI.ClientEnd W "closed",!
;; XShell: a started program, a missing one (its file-not-found code plus
;; one), show modes by name in any case or by number, an unknown mode.
W $&MWAPI.XShell("true"),$&MWAPI.XShell("true","hidden"),$&MWAPI.XShell("true","7x")," ",$&MWAPI.XShell("/nonexistent/program")," ",$&MWAPI.XShell("true","Sideways"),!
;; WinHelp: commands in any case; bad numbers, multi-keys and window
;; positions are refused before the viewer, which this system lacks (1).
F d="x|context|12a","x|Context|","x|Nothing|1","x|multikey|ab,phrase","x|MultiKey|phrase","x|SetWinPos|10,10,200,-5,Show","x|SetWinPos|10,10,200,-32769,Show;m","x|SetWinPos|1,2,3,4,Shown;m" W $&MWAPI.WinHelp($P(d,"|"),$P(d,"|",2),$P(d,"|",3))," "
F d="x|context|12","x|Quit","x|MultiKey|a,phrase","x|SetWinPos|10,10,200,-5,Show;main","x|key|word" W $&MWAPI.WinHelp($P(d,"|"),$P(d,"|",2),$P(d,"|",3))," "
W !
;; The custom storage: in memory for the empty name, else a file; a new
;; one is empty, a missing one gives its host error, an element that is not
;; there is no stream and cannot be deleted or copied.
W $&MWAPI.CreateCustomStorage(""),$&MWAPI.EnumStorage() S N="old" W " ",$&MWAPI.NextEnum(.N),"[",N,"]",!
W $&MWAPI.CreateCustomStorage("a.stg"),$&MWAPI.IsStream("s"),$&MWAPI.DeleteFromStorage("s"),$&MWAPI.CopyStreamToStorage("s","b.stg","n")," ",$&MWAPI.OpenCustomStorage("missing.stg")," ",$&MWAPI.OpenCustomStorageRead("a.stg"),$&MWAPI.EnumStorage(),!
D &MWAPI.CloseCustomStorage W $&MWAPI.EnumStorage(),!
;; A class identifier that is malformed or has no toolbox bitmap gives none.
S I="x" W $&MWAPI.GetControlBitmap("../../x",.I),"[",I,"] ",$&MWAPI.GetControlBitmap("{00000000-0000-0000-0000-000000000001}",.I),"[",I,"]",!
;; Reference texts: 8 hexadecimal digits of a live element, either case.
S ^$WINDOW("W","TITLE")="w" S R=^$WINDOW("W","ID") W $L(R)," ",$&MWAPI.UpdateWindow(R),$&MWAPI.UpdateWindow($TR(R,"ABCDEF","abcdef")),$&MWAPI.UpdateWindow($E(R,1,7)),$&MWAPI.UpdateWindow($E(R,1,7)_"G"),$&MWAPI.UpdateWindow("00000000"),!
;; A window not yet shown has no window handle.
W $&MWAPI.GetHWND(R),$&MWAPI.GetHWND($E(R,1,7)),$&MWAPI.GetHWND("0000000Z"),!
W $&MWAPI.SetZOrder(R,"top"),$&MWAPI.SetZOrder(R,"TOPMOST"),$&MWAPI.SetZOrder(R,"Tops"),$&MWAPI.SetZOrder(R,"Bottoms"),$&MWAPI.SetZOrder(R,R),$&MWAPI.SetZOrder("x","noTopMost"),!
K ^$WINDOW("W") W $&MWAPI.UpdateWindow(R),!
;; MDI arrangement needs an MDI frame of that name.
S ^$WINDOW("W","TITLE")="w" W $&MWAPI.MdiTile("W",1,0),$&MWAPI.MdiCascade("W",0),$&MWAPI.MdiIconArrange("nosuch"),!
;; Points: from their own units or the element's (the display's PIXEL), in
;; the target units; a bad point or bad target units give the empty text.
W $&MWAPI.ConvertPoint("2,3,CHAR","PIXEL","")," ",$&MWAPI.ConvertPoint("16,48","CHAR","")," ",$&MWAPI.ConvertPoint("72,144","POINT",^$WINDOW("W","ID"))," [",$&MWAPI.ConvertPoint("a,b","PIXEL",""),"] [",$&MWAPI.ConvertPoint("1,2","FURLONG",""),"]",!
W $&MWAPI.LocalKeyName("CTRL+F5"),",",$&MWAPI.LocalKeyName("SHIFT+NUMENTER"),",[",$&MWAPI.LocalKeyName("NOKEY"),"]",!
;; Messages whose arguments would be addresses are refused.
W $&MWAPI.SendWindowMessage(0,16,0,0),$&MWAPI.SendWindowMessage(0,12,0,1234),!
