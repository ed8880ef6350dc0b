;; classes: shipped
;; Arguments given to a member that takes none go to its value's default
;; member: the tab strip's Tabs(2) is its collection's Item(2), read, in a
;; chain, put through and kept in a variable.  A member whose value is no
;; object, or whose object's default member refuses them, keeps its own
;; error (wrong number of parameters).
S O=$CREATEOBJECT("ZVKControls.Tabstrip") W O.Tabs.Count," ",O.Tabs(1).Caption,!
S T=O.Tabs.Add(2,"Second") W O.Tabs.Count," ",O.Tabs(2).Caption," ",O.Tabs("2").Index,!
S O.Tabs(2).Caption="&Two",O.Tabs(2).Selected=1 W O.Tabs(2).Caption," ",O.SelectedItem.Index," ",O.Tabs(1).Selected,!
S X=O.Tabs(2) K T W X.Caption," ",X.Index,!
S $ET="W $P($ZE,"":"",4,9),! S $EC=""""" W O.Enabled(1)
S $ET="W $P($ZE,"":"",4,9),! S $EC=""""" W O.Tabs.Count(1)
S $ET="W $P($ZE,"":"",4,9),! S $EC=""""" W O.Tabs(1,2).Caption
W O.Tabs.Count,!
