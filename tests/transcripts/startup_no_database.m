;; args: +ZVKDBXX=/nonexistent-dir/vol.zvk
;; exit: 1
W 1
