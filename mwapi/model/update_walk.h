// The walks the engine bridge makes through the subscript nodes: a chain
// of nodes from a root, one per subscript, and the elements an update
// touched on its way, which are applied (or deleted again) when the
// update ends.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

// One walk: the root first, then a node per subscript.
struct Walk {
    std::vector<std::unique_ptr<MSsvnNode>> nodes;
    MSsvnNode* top() const { return nodes.back().get(); }
    std::vector<MSsvnNode*> chain() const;
    // The root of a kind, with the pending MWAPI error cleared: whether
    // the root is usable.
    bool Open(int kind);
    // Descends one level when the top has descendants; false when there is
    // no level below.
    bool Descend();
    // The reference text of the walk, as $QUERY answers it.
    std::string Reference() const;
};

// A read walk to the last subscript; false when a level is missing.
bool ReadWalk(Walk& w, int kind, const std::string_view* subs, int n);

// The elements an update touched, deepest last: flags 1 changed, 2 new to
// this command (not yet realized), 4 a change failed.
struct Touched {
    MElementRef ref;
    int flags;
};
using TouchedList = std::vector<Touched>;

// Lists the element of the walk's top node unless it is the last listed.
void NoteTouched(TouchedList& touched, MSsvnNode* node);
// Adds flags to the last entry of an element (listing it when missing).
void FlagTouched(TouchedList& touched, MElementRef ref, int flags);
// The end of an update: elements created by this update whose change
// failed are deleted again; the others are applied, deepest first; then
// the first MWAPI error recorded is raised.  ApplyTouched does the same
// without raising (an update abandoned by an error).
void ApplyTouched(TouchedList& touched);
void FinishUpdate(TouchedList& touched);

// Commands of several arguments.  The engine names such a command by a
// token of its own and holds it (HoldChanges) around each of its SET, KILL
// and MERGE arguments, so that everything the arguments change is applied
// once, when the command ends: attributes that count only before an
// element's first apply (a window's MODAL, RESIZE, PARENT and TIED, a
// gadget's POS) then count in every argument, as in the first.
//
// While a command holds, the end of an update (EndUpdate) deletes what the
// update created and failed to set, as FinishUpdate does, and keeps the
// other elements it touched for the command's end, deepest first; an
// element that an earlier argument of the command touched is no longer new
// to a later one, so a failed SET there does not delete it.  An update
// that recorded an MWAPI error applies what the command kept and raises
// the error at once: the command stops at that argument, as it would line
// by line.  Without a holding command EndUpdate is FinishUpdate and
// AbandonUpdate is ApplyTouched.
//
// EndCommand applies what the command kept, in the order its arguments
// touched the elements, each element once, and then raises the first
// MWAPI error that the apply recorded (raise false: the command was
// abandoned by an M error; nothing is raised).  A command that kept
// nothing changes nothing.
void HoldChanges(const void* command);
void EndUpdate(TouchedList& touched);
void AbandonUpdate(TouchedList& touched);
void EndCommand(const void* command, bool raise);
// A change that needs what an earlier argument of the running command made
// (the focus given to a window made in the same SET): when the holding
// command kept `target` or an element inside it, `action` runs at the
// command's end, after the kept elements are applied, and the answer is
// true; otherwise false, and the caller acts at once.
bool DeferWhileHeld(MElementRef target, std::function<void()> action);
// Whether a running command keeps changes of the element for its end.  A
// read in a later argument answers what the earlier ones set, not what the
// screen shows until the end: such an element reads a value given to it
// from its table (MEntity::QueryShown), and a value its apply resolves (a
// choice named by VALUE, a number held to its range, a selection held to
// the text) as the apply will make it.
bool AwaitsCommandEnd(MElementRef element);

}  // namespace zvk::mw
