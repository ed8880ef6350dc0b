;; volume: 2048
;; classes: inproc
;; SET keeps an object value in every form that stores into local
;; variables only: the general form that a line with an extrinsic call or
;; a name indirection takes, with one target or several; a global target
;; takes the default value instead.  Every reference a form takes is given
;; back: the widget counts its live objects.
ZL
OSF ;object values through the forms of SET
OWN(O) Q O.Child("own")

ZS OSF
S W=$CREATEOBJECT("ZvkTest.Widget") W "one: ",W.Objects,!
S C=$$OWN^OSF(W) W "extrinsic: ",$OBJREFERENCE(C)," ",C.Name," ",W.Objects,! K C W W.Objects,!
S (P,Q)=$$OWN^OSF(W) W "two targets: ",$OBJREFERENCE(P,Q)," ",W.Objects,! K P W W.Objects,! K Q W W.Objects,!
S N="T" S @N=$$OWN^OSF(W) W "indirect: ",T.Name," ",W.Objects,! K T W W.Objects,!
S (T,@N)=W W "borrowed: ",$OBJREFERENCE(T,W)," ",W.Objects,! K T W W.Objects,!
S C=$$OWN^OSF(W) S C=$$OWN^OSF(W) W "replaced: ",W.Objects,! K C W W.Objects,!
S W.Value=7,(^G,L)=$$OWN^OSF(W) W "global: ",^G," ",$OBJREFERENCE(L)," ",W.Objects,!
S (^G,L)=W W "default: ",^G," ",L," ",W.Objects,!
