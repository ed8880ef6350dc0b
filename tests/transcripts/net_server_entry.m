;; The network server's documented entry, D ^%zvknet, runs the server:
;; here the address it is to listen on is none of this machine's, so it
;; says that the link cannot be opened and ends.
!mkdir -p "$ZVK_SETTINGS/network/server" && printf 'string\nAddress\n192.0.2.1' >"$ZVK_SETTINGS/network/server/v.address"
D ^%zvknet
W "back",!
