;; Start-up and halt of the program on a volume with nothing to run: the
;; time is the start-up's.
;; volume: 4096
H
