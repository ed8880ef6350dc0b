// Default entries of the level hooks: nothing is saved per level until the
// commands that keep such state install their own.
#include "engine/levels/levels_hooks.h"

namespace zvk {

namespace {
void no_release(lvframe*) {}
void no_formal(const uint16_t*) {}
bool no_saves(int) { return false; }
void no_mark() {}
}  // namespace

void (*lvl_release)(lvframe* frame) = no_release;
void (*for_drop)(lvframe* frame) = no_release;
void (*lvl_new_formal)(const uint16_t* ref) = no_formal;
bool (*lvl_saves_at)(int level) = no_saves;
void (*lvl_mark_slots_stale)() = no_mark;

}  // namespace zvk
