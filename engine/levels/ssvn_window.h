// The window system's structured variables (^$DISPLAY, ^$EVENT, ^$WINDOW)
// as the descriptor names them, handed to the window model's services.
#pragma once
#include <cstdint>

#include "base/mval.h"

namespace zvk {

// Whether the descriptor's id is one of the window system's.
bool window_ssvn(uint16_t id);
int window_data();
void window_get(mval* out);    // type 7 when the node has no value
void window_value(mval* out);  // (4,1) <UNDEF> when the node has no value
void window_set(const mval* value);
void window_kill();
void window_walk(mval* out, int kind, int dir);  // kinds 4-7 as the ordering functions

}  // namespace zvk
