!echo hi there
!echo "quoted" words
W $ZHO(2,"exit 3"),",",$ZHO(6,"true"),",",$ZHO(6,"false")
S X=$ZHO(6,"/nonexistent/prog"),Y=$ZA W X,":",Y
S X=$ZHO(5,"/nonexistent/prog"),Y=$ZA W X,":",Y
W $ZHO(0,""),",",$ZHO(0,"&"),",",$ZHO(7,"")
S P=$ZHO(1,"exit 0") W P>0
W $ZHO(3,"x")
W $ZHO(4,"x")
W $ZHO(0,"exit 4"),",",$ZHO(0,"exit 5 &")>0,",",$ZHO(5,"true")>0
