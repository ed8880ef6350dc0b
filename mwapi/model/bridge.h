// The engine bridge: the operations the engine calls for ^$DISPLAY,
// ^$EVENT and ^$WINDOW (read, walk, set, kill), ESTART, ESTOP and
// ETRIGGER.  Each walks the subscript nodes from a root; a SET creates
// what is missing on its way; changed elements are applied when the
// operation ends and the first MWAPI error it recorded is raised then,
// or, for the arguments of a command of several, when the command ends.
#pragma once
#include <string>
#include <string_view>

namespace zvk::mw {

// Installs the operations into the engine (once, at start-up, after the
// model has started).
void MwInstall();

// The operations themselves (kinds: 1 ^$DISPLAY, 3 ^$EVENT, 4 ^$WINDOW).
int MwData(int kind, const std::string_view* subs, int n);
bool MwGet(int kind, const std::string_view* subs, int n, std::string* out);
// The same, where the value may be an object: *object is then a new
// reference of it (null for a text value).
bool MwGetValue(int kind, const std::string_view* subs, int n, std::string* out, void** object);
void MwSet(int kind, const std::string_view* subs, int n, std::string_view value);
void MwKill(int kind, const std::string_view* subs, int n);
void MwOrder(int kind, const std::string_view* subs, int n, int dir, std::string* out);
void MwQuery(int kind, const std::string_view* subs, int n, int dir, std::string* out);
void MwEstart(const int* timeout, std::string_view entry);
void MwEstop();
void MwEtrigger(const std::string_view* subs, int n, const std::string_view* pairs, int npairs);
// A command of several arguments, named by the engine's token: while it
// holds (MwHold with the token; null ends the holding), MwSet, MwKill and
// MwMergeIn keep what they change for the command's end, MwCommandEnd,
// which applies it and, with raise, raises the first MWAPI error of the
// apply (update_walk.h).
void MwHold(const void* command);
void MwCommandEnd(const void* command, bool raise);

}  // namespace zvk::mw
