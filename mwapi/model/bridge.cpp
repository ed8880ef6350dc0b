// The engine bridge: node walks for the window variables, the list of
// elements a command changed, and the event commands.
#include "mwapi/model/bridge.h"

#include <memory>
#include <vector>

#include "base/errors.h"
#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/merge.h"
#include "mwapi/model/model.h"
#include "mwapi/model/roots.h"
#include "mwapi/model/update_walk.h"

namespace zvk::mw {

namespace {

// Answers reads, walks, sets, kills and event commands on subscripted names through a Walk, a
// stack of nodes with the root at the bottom and one node for each subscript above it. Reads
// position the stack with ReadWalk and ask the top node. MwSet and MwKill go down by themselves,
// as they gather the elements they pass in a TouchedList, which feeds EndUpdate once the walk and
// its event guard are gone. The event commands end at the model's loop, and MwInstall puts the
// functions into the engine's hook.
std::string format_ref(const Walk& w) { return w.Reference(); }

}  // namespace

int MwData(int kind, const std::string_view* subs, int n) {
    Walk w;
    if (!ReadWalk(w, kind, subs, n)) return 0;
    const int d = w.top()->Data();
    // Turns a node's answer into the $DATA number by its two low bits. A node may answer in either
    // style: 3 gives 1 + 10 = 11, and 11 (binary 1011) gives 11 too.
    return (d & 1) + ((d & 2) ? 10 : 0);
}

bool MwGet(int kind, const std::string_view* subs, int n, std::string* out) {
    Walk w;
    if (!ReadWalk(w, kind, subs, n)) return false;
    if (!w.top()->HasValue()) return false;
    // The text is not emptied first, and nodes such as MChoiceNode append to it, so what the
    // caller left in it stays in front.
    w.top()->GetValue(*out);
    return true;
}

bool MwGetValue(int kind, const std::string_view* subs, int n, std::string* out, void** object) {
    *object = nullptr;
    Walk w;
    if (!ReadWalk(w, kind, subs, n)) return false;
    if (!w.top()->HasValue()) return false;
    *object = w.top()->GetObject();
    // An object takes the place of the text: when there is one, out is left as it was.
    if (!*object) w.top()->GetValue(*out);
    return true;
}

void MwOrder(int kind, const std::string_view* subs, int n, int dir, std::string* out) {
    out->clear();
    // With no subscript there is no level to step in, and subs[n - 1] would lie before the array.
    if (n == 0) return;
    Walk w;
    if (!ReadWalk(w, kind, subs, n - 1)) return;
    if (!w.Descend()) return;
    // The result is not looked at, since the last subscript need not exist: the step starts from
    // where it would stand. Between choices A and C, the key B gives C forward and A backward. An
    // empty key starts from the end of the level, so it gives the first or the last key.
    w.top()->SetKey(subs[n - 1]);
    if (dir < 0 ? w.top()->PrevKey() : w.top()->NextKey()) *out = w.top()->Key();
}

// Walks depth first, a parent before its descendants, to the next or previous node with a value,
// and writes its full reference. The text stays empty when the walk runs out.
void MwQuery(int kind, const std::string_view* subs, int n, int dir, std::string* out) {
    out->clear();
    Walk w;
    if (!w.Open(kind)) return;
    // A step lands on a key after the last one, never on the empty text a
    // walk starts from (that would begin the level again): an empty key
    // ends the level, so every walk ends.
    auto step = [&](bool forward) {
        MSsvnNode* node = w.top();
        return (forward ? node->NextKey() : node->PrevKey()) && !node->Key().empty();
    };
    // Down to the starting node; a missing level ends the descent there,
    // positioned on the absent key.
    bool at_found = true;
    for (int i = 0; i < n && at_found; ++i) {
        if (!w.Descend()) {
            if (i == 0) return;
            at_found = false;
            break;
        }
        // A key that is not there ends the loop, so deeper subscripts are dropped and the search
        // goes on from the place of that key.
        at_found = w.top()->SetKey(subs[i]);
    }
    if (dir >= 0) {
        bool may_descend = at_found;
        for (;;) {
            if (may_descend && w.Descend()) {
                if (!step(true)) {
                    // The level just entered is empty. It is dropped and may_descend cleared, so
                    // that the next round steps the parent on instead of entering the same level
                    // again without end.
                    w.nodes.pop_back();
                    may_descend = false;
                    continue;
                }
            } else if (w.nodes.size() == 1) {
                return;
            } else if (!step(true)) {
                w.nodes.pop_back();
                may_descend = false;
                continue;
            }
            // A node that only has descendants holds no value and is passed over; the next round
            // goes down into it.
            if (w.top()->Data() & 1) {
                *out = format_ref(w);
                return;
            }
            may_descend = true;
        }
    }
    // Backward: the previous sibling's last descendant, or the parent.
    for (;;) {
        if (w.nodes.size() == 1) return;
        if (step(false)) {
            // The last descendant comes straight before the starting node, so each new level is
            // entered at its last key. With A, A(1) and B, going back from B steps to A, goes down
            // and gives A(1).
            while (w.Descend()) {
                if (!step(false)) {
                    w.nodes.pop_back();
                    break;
                }
            }
            if (w.top()->Data() & 1) {
                *out = format_ref(w);
                return;
            }
            continue;
        }
        // No earlier sibling is left, so the parent is next: from A(1) the walk gives A. The root
        // itself is never given.
        w.nodes.pop_back();
        if (w.nodes.size() > 1 && (w.top()->Data() & 1)) {
            *out = format_ref(w);
            return;
        }
    }
}

// Goes down one subscript a round, with positioned telling whether the key of the top node exists.
// A missing key is created only in the next round, when something below it is needed, or at the
// last subscript just before its value is set. Errors are recorded here, and EndUpdate runs after
// a failure too.
void MwSet(int kind, const std::string_view* subs, int n, std::string_view value) {
    MErrorState& errors = MModel::Get().Errors();
    TouchedList touched;
    {
        MEventGuard guard;
        Walk w;
        // The nodes whose Create made an entry that is no element, taken
        // back when the SET fails.
        std::vector<MSsvnNode*> made;
        auto create = [&](const std::string_view* type_text, std::string_view key, MElementRef* created) {
            // An entry named by the empty text could never be reached by a
            // walk, which starts from the empty key: nothing is made.
            if (key.empty()) return 46;
            const int status = w.top()->Create(type_text, created);
            // The plain pointers stay good until the undo below, because this function only adds
            // nodes to the walk and the undo runs before the walk ends.
            if (status == 0 && !created->IsValid()) made.push_back(w.top());
            return status;
        };
        bool failed = false;
        bool positioned = w.Open(kind);
        bool done = false;
        for (int i = 0; i < n && !done; ++i) {
            if (!positioned) {
                // The level above names something missing: create it.
                MElementRef created;
                int status;
                const bool type_last = subs[i] == "TYPE" && i == n - 1;
                // TYPE can stand only at the end here, where the value set is the type to create
                // the element with. With more subscripts after it, the missing element is refused
                // with 47.
                if (subs[i] == "TYPE" && !type_last) {
                    status = 47;
                } else {
                    // The key to create is the subscript before this one. The root has none, so
                    // "^" stands in and gets past the test for an empty key.
                    status = create(type_last ? &value : nullptr, i > 0 ? subs[i - 1] : "^", &created);
                }
                if (status != 0) {
                    const std::string_view type_name = "TYPE";
                    // The walk still ends at the node that could not be made, so TYPE is handed
                    // over separately when it belongs in the error.
                    errors.Raise(status, w.chain(),
                                 status == 52 || (status == 47 && subs[i] == "TYPE") ? &type_name : nullptr);
                    failed = true;
                    break;
                }
                // In the flags 2 marks a created element, 1 a value taken and 4 a value refused;
                // an element created by its TYPE ends with 2 + 1 = 3.
                if (created.IsValid()) touched.push_back({created, 2});
                if (type_last) {
                    if (!touched.empty()) touched.back().flags |= 1;
                    done = true;
                    break;
                }
            }
            auto sub = w.top()->GetSubNode();
            if (!sub) {
                errors.Raise(46, w.chain(), &subs[i]);
                failed = true;
                break;
            }
            w.nodes.push_back(std::move(sub));
            NoteTouched(touched, w.top());
            positioned = w.top()->SetKey(subs[i]);
            if (i == n - 1) {
                if (!positioned) {
                    MElementRef created;
                    const int status = create(nullptr, subs[i], &created);
                    if (status != 0) {
                        errors.Raise(status, w.chain(), nullptr);
                        failed = true;
                        break;
                    }
                    if (created.IsValid()) touched.push_back({created, 2});
                }
                // Runs on the same node right after Create, so a Create must leave the node ready
                // to take the value.
                const bool ok = w.top()->SetValue(value);
                if (!touched.empty()) touched.back().flags |= ok ? 1 : 4;
                if (!ok) {
                    errors.Raise(47, w.chain(), nullptr);
                    failed = true;
                }
            }
        }
        // The undo goes backward, so that an entry made below another one is taken back first.
        if (failed)
            for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Uncreate();
    }
    EndUpdate(touched);
}

void MwKill(int kind, const std::string_view* subs, int n) {
    TouchedList touched;
    {
        MEventGuard guard;
        Walk w;
        if (!w.Open(kind)) return;
        for (int i = 0; i < n; ++i) {
            auto sub = w.top()->GetSubNode();
            if (!sub) return;
            w.nodes.push_back(std::move(sub));
            NoteTouched(touched, w.top());
            // A subscript that is not there ends the KILL without an error and without an update.
            if (!w.top()->SetKey(subs[i])) return;
        }
        w.top()->Kill();
    }
    // The element whose attribute was killed takes the change at once, or
    // at the end of a command that holds its changes.
    TouchedList killed;
    // Only the last element noted is passed on; those the walk went through on its way are left
    // out.
    if (!touched.empty() && touched.back().ref.IsValid()) killed.push_back({touched.back().ref, 1});
    EndUpdate(killed);
}

void MwHold(const void* command) { HoldChanges(command); }

void MwCommandEnd(const void* command, bool raise) { EndCommand(command, raise); }

void MwEstart(const int* timeout, std::string_view entry) {
    MModel& m = MModel::Get();
    m.Errors().Reset(0);
    // A null timeout pushes a level without a time limit. When no level could be pushed, the loop
    // does not run and only the pending error is raised.
    const bool pushed = timeout ? m.Loop().PushLevelWithTimeout(*timeout) : m.Loop().PushLevel();
    if (pushed) {
        if (!entry.empty()) m.Loop().SetArgument(entry);
        m.Loop().Run();
        // A wait ended by an interrupt: the job takes it here, as a HANG does.
        intr_raise();
    }
    m.Errors().RaisePending();
}

void MwEstop() {
    MModel& m = MModel::Get();
    m.Errors().Reset(0);
    m.Loop().Stop();
}

void MwEtrigger(const std::string_view* subs, int n, const std::string_view* pairs, int npairs) {
    if (n != 3 && n != 5 && n != 7) err_raise(err::SYNTX_2_12);
    MModel& m = MModel::Get();
    MErrorState& errors = m.Errors();
    std::unique_ptr<MQEventTrigger> event;
    {
        Walk w;
        w.Open(MSsvnRoot::kWindow);
        MElementRef element;
        bool reached = true;
        for (int i = 0; i < n; ++i) {
            auto sub = w.top()->GetSubNode();
            if (!sub) {
                reached = false;
                break;
            }
            w.nodes.push_back(std::move(sub));
            MElementRef ref = w.top()->GetRef();
            // Keeps the deepest element met, since levels that give no valid reference leave it as
            // it was.
            if (ref.IsValid()) element = ref;
            // The last subscript may be missing here; its attribute id is tested below.
            if (!w.top()->SetKey(subs[i]) && i < n - 1) {
                reached = false;
                break;
            }
        }
        const int depth = int(w.nodes.size()) - 1;
        if (!reached) {
            // Tells a missing name from a malformed reference. With n = 5, a first subscript not
            // found leaves depth 1 and 4 short, error 48; a stop at depth 2 is 3 short, a syntax
            // error.
            const int short_by = n - depth;
            if (short_by == 2 || short_by == 4 || short_by == 6) {
                errors.Raise(48, w.chain(), nullptr);
                errors.RaisePending();
                return;
            }
            err_raise(err::SYNTX_2_12);
        }
        MEventList* list = w.top()->GetEventList();
        if (!list) err_raise(err::SYNTX_2_12);
        const int id = w.top()->GetAttrId();
        if (id < 0) {
            errors.Raise(47, w.chain(), nullptr);
            errors.RaisePending();
            return;
        }
        MESpec* spec = list->FindSpec(id);
        if (!spec || !element.IsValid()) return;
        bool can_fire;
        {
            // ETRIGGER may queue an event before any ESTART runs.
            bool& firing = EventFiringFlag();
            const bool saved = firing;
            firing = true;
            can_fire = spec->CanFire();
            // The former value is put back, not false, so a flag that was already set stays set.
            firing = saved;
        }
        if (!can_fire) return;
        // The root is nodes[0], so nodes[n - 1] holds the subscript before the last, and nodes[5]
        // below holds the fifth.
        const bool build = w.nodes[std::size_t(n - 1)]->Key() == "ZBEVENT";
        event = std::make_unique<MQEventTrigger>(id, build ? kClassZBuild : kClassWindow, spec->Callback(),
                                                 element);
        if (n == 7) event->SetAttr(kw::CHOICE, w.nodes[5]->Key());
    }
    for (int i = 0; i < npairs; ++i) {
        // Names and values alternate, so pairs must hold 2 * npairs texts: the second pair is at 2
        // and 3.
        event->SetPendingName(pairs[2 * i]);
        event->SetPendingValue(pairs[2 * i + 1]);
    }
    if (!m.Loop().Enqueue(std::move(event))) MwRaiseCode(-1);
}

void MwInstall() {
    window_hook.data = MwData;
    // The form that can hand over an object is installed, not MwGet.
    window_hook.get = MwGetValue;
    window_hook.set = MwSet;
    window_hook.kill = MwKill;
    window_hook.order = MwOrder;
    window_hook.query = MwQuery;
    window_hook.estart = [](const int32_t* timeout, std::string_view entry) {
        if (timeout) {
            // The engine's number is copied into an int whose address is good for the whole call;
            // null stays null.
            const int t = int(*timeout);
            MwEstart(&t, entry);
        } else {
            MwEstart(nullptr, entry);
        }
    };
    window_hook.estop = MwEstop;
    window_hook.etrigger = MwEtrigger;
    window_hook.merge_in = MwMergeIn;
    window_hook.merge_out = MwMergeOut;
    window_hook.hold = MwHold;
    window_hook.command_end = MwCommandEnd;
}

}  // namespace zvk::mw
