;; The printer devices 3-10 write a PDF file per document into the print
;; folder (here the current directory).  Nothing is opened before the first
;; output; WRITE ! and WRITE # lay out lines and pages; CLOSE ends the
;; document, CLOSE with "D" drops it.
O 3 U 3 W "Hello printer",!,"second line",#,"page two" S x=$X_","_$Y C 3 W x,!
!pdfinfo "ZVK Document.pdf" | grep -E "^(Title|Pages|Page size)"; pdftotext -layout "ZVK Document.pdf" - | tr -d '\f'
;; The bottom margin starts new pages; the form (paper) is an OPEN parameter.
O 3:(:"pdf":"long":"letter") U 3 F i=1:1:130 W "line ",i,!
C 3
!pdfinfo long.pdf | grep -E "^(Pages|Page size)"
;; Long lines wrap at the right margin, or are cut when its flag is 0.
O 3:(:"PDF":"wrap") U 3 W $TR($J("",100)," ","a"),"b",! W /SETRIGHTMARGIN(50,3,0),$TR($J("",100)," ","c"),"d" C 3
!pdftotext wrap.pdf - | tr -d '\f' | grep . | awk '{ print length($0) ": " substr($0, length($0)) }'
;; Documents: named, ended by a new name or STARTDOCUMENT, never replacing a
;; file; one without a page or dropped with CLOSE "D" leaves no file.
O 3:(:"PDF":"doc a") U 3 W "in a",/SETDOCUMENT("doc b"),"in b",/STARTDOCUMENT,"again b",/SETDOCUMENT("empty"),/GETFONTNAME C 3
O 3:(:"PDF":"dropped") U 3 W "gone" C 3:"D"
O 3:(:"PDF":"doc a") U 3 W # C 3
!ls *.pdf; for f in "doc a.pdf" "doc b.pdf" "doc b (2).pdf"; do pdftotext "$f" - | tr -d '\f' | grep .; done; pdfinfo "doc a (2).pdf" | grep ^Pages
;; Raw mode (option 8388608): the bytes go unchanged into a .prn file; a
;; right margin of 10 columns breaks the 11th character to a new line.
O 3:(10::"raw doc"::8388608) U 3 W "abcdefghijklmno",!,"x",*65,"y",$C(9),"z" S a=$X_","_$Y C 3 W a,!
!od -An -c "raw doc.prn"
;; Text colour: red text has red pixels; monochrome (SETCOLOR(0)) prints it black.
O 3:(:"PDF":"red") U 3 W /SETFONTSIZE(40),/SETCOLOR(200,0,0),"XXXX" C 3
O 3:(:"PDF":"mono") U 3 W /SETFONTSIZE(40),/SETCOLOR(200,0,0),/SETCOLOR(0),"XXXX" C 3
!for f in red mono; do pdftoppm -r 20 $f.pdf | { read m; read d; read x; od -An -tu1 -v | tr -s ' ' '\n' | grep . | awk -v f=$f '{ a[NR%3] = $1 } NR%3 == 0 && a[1] > 150 && a[2] < 100 && a[0] < 100 { n++ } END { print f ": " (n > 0 ? "red" : "no red") }'; }; done
;; Raw options: 8192 a new line is CR alone, 131072 WRITE *n keeps $X and
;; $Y, 1048576 tabs are passed on.
F o=0,8192,131072,1048576 O 3:(::"opt "_o::8388608+o) U 3 W "ab",*67 S a=$X W $C(9),"d",! S b=$X_","_$Y C 3 W o,": ",a," ",b,!
!for o in 0 8192 131072 1048576; do od -An -c "opt $o.prn"; done
;; A page width in columns breaks lines of laid-out text as well.
O 3:(20::"cols") U 3 W $TR($J("",30)," ","k") C 3
!pdftotext cols.pdf - | tr -d '\f' | grep .
