// MERGE into and out of the window variables.  Into: the source's nodes
// are applied in one update walk below the target, an element that does
// not exist yet being made with the TYPE given among its own nodes, and
// the elements changed are applied once, when the walk ends; out: every
// node below the source that has a value, in collation order.
#pragma once
#include <string_view>
#include <vector>

#include "engine/levels/levels.h"

namespace zvk::mw {

// kind: 1 ^$DISPLAY, 3 ^$EVENT, 4 ^$WINDOW; subs: the target's subscripts.
void MwMergeIn(int kind, const std::string_view* subs, int n, const std::vector<window_node>& nodes);
void MwMergeOut(int kind, const std::string_view* subs, int n, std::vector<window_node>* nodes);

}  // namespace zvk::mw
