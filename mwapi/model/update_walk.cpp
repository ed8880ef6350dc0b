// Node walks and the end of an update.
#include "mwapi/model/update_walk.h"

#include <algorithm>

#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/model.h"
#include "mwapi/model/roots.h"

namespace zvk::mw {

// The pointers are borrowed: nodes keeps ownership, so the chain is good only as long as the walk.
std::vector<MSsvnNode*> Walk::chain() const {
    std::vector<MSsvnNode*> c;
    for (const auto& n : nodes) c.push_back(n.get());
    return c;
}

bool Walk::Open(int kind) {
    MModel& m = MModel::Get();
    m.Errors().Reset(0);
    auto root = std::make_unique<MSsvnRoot>(&m.Roots());
    const bool ok = root->SelectRoot(kind);
    // The root is pushed even when SelectRoot failed, so top and Reference have a node to work on
    // after any Open.
    nodes.push_back(std::move(root));
    return ok;
}

bool Walk::Descend() {
    // Bit 2 of Data stands for descendants: 2, 10 and 11 go down, 0 and 1 do not.
    if (!(top()->Data() & 2)) return false;
    auto sub = top()->GetSubNode();
    if (!sub) return false;
    nodes.push_back(std::move(sub));
    return true;
}

// Root and two subscripts give the root's key, then "(", the first, ",", the second and ")". A
// root alone gets no brackets. Open must have run, as nodes[0] is read untested.
std::string Walk::Reference() const {
    std::string r = nodes[0]->Key();
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        r += i == 1 ? '(' : ',';
        MErrorState::AppendSubscript(r, nodes[i]->Key());
    }
    if (nodes.size() > 1) r += ')';
    return r;
}

// With n 0 this only opens the root. On failure the walk keeps the nodes it reached.
bool ReadWalk(Walk& w, int kind, const std::string_view* subs, int n) {
    if (!w.Open(kind)) return false;
    for (int i = 0; i < n; ++i) {
        if (!w.Descend()) return false;
        if (!w.top()->SetKey(subs[i])) return false;
    }
    return true;
}

void NoteTouched(TouchedList& touched, MSsvnNode* node) {
    MElementRef ref = node->GetRef();
    if (!ref.IsValid()) return;
    // Only the last entry is compared, so an element can be listed again after another one came
    // between.
    if (!touched.empty() && touched.back().ref == ref) return;
    touched.push_back({ref, ref.GetEntityFlag() ? 0 : 2});
}

void FlagTouched(TouchedList& touched, MElementRef ref, int flags) {
    // Searches from the end, so the flags go to the latest entry if an element is listed more than
    // once.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
        if (it->ref == ref) {
            it->flags |= flags;
            return;
        }
    }
    if (ref.IsValid()) touched.push_back({ref, (ref.GetEntityFlag() ? 0 : 2) | flags});
}

void ApplyTouched(TouchedList& touched) {
    std::vector<MElementRef> changed;
    {
        MEventGuard guard;
        for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
            // 6 is new (2) plus failed (4), so 6 and 7 delete. An element that existed before and
            // failed has 5 and is applied like 1, 2 and 3; 4 alone does nothing.
            if ((it->flags & 6) == 6) {
                MElementRef doomed = it->ref;
                if (doomed.IsValid()) MElementRef::Delete(doomed, true);
            } else if (it->flags & 3) {
                if (changed.empty() || changed.back() != it->ref) changed.push_back(it->ref);
            }
        }
        // Runs after all deletions and tests each element again, since a deletion or an earlier
        // apply may have taken it away.
        for (MElementRef ref : changed)
            if (ref.IsValid()) ref.GetEntity()->ApplyChanges();
    }
    touched.clear();
}

void FinishUpdate(TouchedList& touched) {
    ApplyTouched(touched);
    MModel::Get().Errors().RaisePending();
}

namespace {

// The command whose updates run now, listed at its first update; null
// when none holds.
MHeldCommand* HoldingCommand() {
    // The pointer returned points into the model's vector and is good only until a command is
    // added or erased there.
    MModel& m = MModel::Get();
    const void* command = m.Holding();
    if (!command) return nullptr;
    std::vector<MHeldCommand>& held = m.HeldCommands();
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (it->command == command) return &*it;
    held.push_back({command, {}, {}});
    return &held.back();
}

bool Kept(const MHeldCommand& c, MElementRef ref) {
    return std::find(c.elements.begin(), c.elements.end(), ref) != c.elements.end();
}

// Applies the elements in their order, each once; deleted ones are
// skipped.
void ApplyInOrder(const std::vector<MElementRef>& elements) {
    MEventGuard guard;
    std::vector<MElementRef> done;
    for (MElementRef ref : elements) {
        if (!ref.IsValid() || std::find(done.begin(), done.end(), ref) != done.end()) continue;
        done.push_back(ref);
        ref.GetEntity()->ApplyChanges();
    }
}

// Runs what waited for the command's elements, in the order it came.
void RunDeferred(std::vector<std::function<void()>> deferred) {
    for (auto& action : deferred) action();
}

// The end of an update of a holding command: what the update created and
// failed to set is deleted; the other elements it touched are kept,
// deepest first.
void Keep(MHeldCommand& c, TouchedList& touched) {
    {
        MEventGuard guard;
        // Deletions come first, so that elements that went with them are no longer valid in the
        // second pass and are not kept.
        for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
            if ((it->flags & 6) != 6 || Kept(c, it->ref)) continue;
            MElementRef doomed = it->ref;
            if (doomed.IsValid()) MElementRef::Delete(doomed, true);
        }
    }
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
        if (!(it->flags & 3) || !it->ref.IsValid()) continue;
        if (!c.elements.empty() && c.elements.back() == it->ref) continue;
        c.elements.push_back(it->ref);
    }
    touched.clear();
}

}  // namespace

void HoldChanges(const void* command) { MModel::Get().Holding() = command; }

void EndUpdate(TouchedList& touched) {
    MHeldCommand* c = HoldingCommand();
    if (!c) {
        FinishUpdate(touched);
        return;
    }
    Keep(*c, touched);
    MErrorState& errors = MModel::Get().Errors();
    if (errors.Code() == 0) return;
    // The argument failed: what the command changed so far is applied and
    // the command ends with the argument's error.
    const std::vector<MElementRef> elements = std::move(c->elements);
    std::vector<std::function<void()>> deferred = std::move(c->deferred);
    // Everything is taken out of c before anything is applied: applying may run updates that add a
    // command and move the vector, so c is not used afterwards. The emptied entry leaves
    // EndCommand nothing to repeat.
    c->elements.clear();
    c->deferred.clear();
    ApplyInOrder(elements);
    RunDeferred(std::move(deferred));
    errors.RaisePending();
}

void AbandonUpdate(TouchedList& touched) {
    // Unlike EndUpdate this neither looks at the recorded error nor raises it; what was kept waits
    // for EndCommand.
    if (MHeldCommand* c = HoldingCommand()) {
        Keep(*c, touched);
        return;
    }
    ApplyTouched(touched);
}

void EndCommand(const void* command, bool raise) {
    MModel& m = MModel::Get();
    // The hold ends before the apply, so updates made while applying finish at once instead of
    // being kept for a command that is over.
    if (m.Holding() == command) m.Holding() = nullptr;
    std::vector<MHeldCommand>& held = m.HeldCommands();
    auto it = held.end();
    while (it != held.begin()) {
        --it;
        if (it->command != command) continue;
        const std::vector<MElementRef> elements = std::move(it->elements);
        std::vector<std::function<void()>> deferred = std::move(it->deferred);
        // Erased before applying, so AwaitsCommandEnd no longer counts these elements for this
        // command, and the iterator is not used again.
        held.erase(it);
        ApplyInOrder(elements);
        RunDeferred(std::move(deferred));
        if (raise) m.Errors().RaisePending();
        return;
    }
}

bool AwaitsCommandEnd(MElementRef element) {
    MModel* m = MModel::Alive();
    if (m == nullptr || !element.IsValid()) return false;
    for (const MHeldCommand& c : m->HeldCommands())
        if (Kept(c, element)) return true;
    return false;
}

bool DeferWhileHeld(MElementRef target, std::function<void()> action) {
    if (!MModel::Get().Holding() || !target.IsValid()) return false;
    MHeldCommand* c = HoldingCommand();
    const bool kept = std::any_of(c->elements.begin(), c->elements.end(), [&](MElementRef e) {
        // Climbs from each kept element through its parents: a kept gadget in window W makes
        // target W count as kept. The climb stops before the display, so the display itself never
        // matches.
        for (MElementRef r = e; r.IsValid() && !r.IsDisplay(); r = r.GetParentRef())
            if (r == target) return true;
        return false;
    });
    if (!kept) return false;
    c->deferred.push_back(std::move(action));
    return true;
}

}  // namespace zvk::mw
