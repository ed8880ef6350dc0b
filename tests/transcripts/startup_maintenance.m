S X=1

