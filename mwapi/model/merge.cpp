// MERGE into and out of the window variables.
#include "mwapi/model/merge.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/job/jobs.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/model.h"
#include "mwapi/model/update_walk.h"
#include "platform/com/dispatch.h"

namespace zvk::mw {

namespace {

constexpr std::string_view kType = "TYPE";
// The deepest reference the engine hands the model.
constexpr std::size_t kMaxSubs = 31;

// The source's nodes as a tree: each level's keys in the source's order.
struct SourceTree {
    bool has_value = false;
    std::string_view value;
    std::vector<std::pair<std::string_view, std::unique_ptr<SourceTree>>> kids;

    SourceTree* Kid(std::string_view key) const {
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (it->first == key) return it->second.get();
        return nullptr;
    }
    SourceTree* Take(std::string_view key) {
        if (SourceTree* k = Kid(key)) return k;
        kids.emplace_back(key, std::make_unique<SourceTree>());
        return kids.back().second.get();
    }
    // The TYPE an element made at this level takes: its own TYPE node.
    const std::string_view* TypeText() const {
        const SourceTree* t = Kid(kType);
        return t && t->has_value ? &t->value : nullptr;
    }
};

// The element the walk's top node belongs to: the nearest one up the
// chain (an event specification belongs to its element).
MElementRef OwnerOf(const Walk& w) {
    for (auto it = w.nodes.rbegin(); it != w.nodes.rend(); ++it) {
        MElementRef ref = (*it)->GetRef();
        if (ref.IsValid()) return ref;
    }
    return {};
}

class MergeWalk {
  public:
    MergeWalk(Walk& w, TouchedList& touched) : w_(w), touched_(touched), errors_(MModel::Get().Errors()) {}

    // Makes what the top node's key names; false after recording the error.
    // An entry named by the empty text is never made: no walk could reach it.
    bool Create(const std::string_view* type_text, std::string_view key) {
        MElementRef created;
        const int status = key.empty() ? 46 : w_.top()->Create(type_text, &created);
        if (status != 0) {
            // A refused TYPE text names the TYPE attribute, as for a SET.
            const bool type_named = status == 52 || (status == 47 && type_text);
            errors_.Raise(status, w_.chain(), type_named ? &kType : nullptr);
            return false;
        }
        if (created.IsValid()) touched_.push_back({created, 2});
        return true;
    }

    void SetValue(std::string_view value) {
        const bool ok = w_.top()->SetValue(value);
        MElementRef owner = OwnerOf(w_);
        if (owner.IsValid()) FlagTouched(touched_, owner, ok ? 1 : 4);
        if (!ok) errors_.Raise(47, w_.chain(), nullptr);
    }

    // The top node stands on the key of `t` (found or not).
    void Visit(const SourceTree& t, std::string_view at, bool positioned) {
        if (!positioned) {
            if (!Create(t.TypeText(), at)) return;
        }
        if (t.has_value) SetValue(t.value);
        for (const auto& [key, kid] : t.kids) {
            // A long MERGE answers Ctrl-C and a request to end the process.
            if (intr_pending.load(std::memory_order_acquire)) intr_raise();
            auto sub = w_.top()->GetSubNode();
            if (!sub) {
                errors_.Raise(46, w_.chain(), &key);
                continue;
            }
            w_.nodes.push_back(std::move(sub));
            NoteTouched(touched_, w_.top());
            const bool found = w_.top()->SetKey(key);
            Visit(*kid, key, found);
            w_.nodes.pop_back();
        }
    }

  private:
    Walk& w_;
    TouchedList& touched_;
    MErrorState& errors_;
};

void Run(int kind, const std::string_view* subs, int n, const SourceTree& tree, TouchedList& touched) {
    MErrorState& errors = MModel::Get().Errors();
    MEventGuard guard;
    Walk w;
    MergeWalk merge(w, touched);
    bool positioned = w.Open(kind);
    // Down to the target, making what is missing on the way.
    for (int i = 0; i < n; ++i) {
        if (!positioned) {
            if (subs[i] == kType) {
                // The target is the TYPE of a missing element: the source's
                // own value makes it; nothing may follow TYPE.
                if (i != n - 1 || !tree.has_value || !tree.kids.empty()) {
                    errors.Raise(47, w.chain(), &kType);
                    return;
                }
                merge.Create(&tree.value, i > 0 ? subs[i - 1] : kType);
                if (!touched.empty()) touched.back().flags |= 1;
                return;
            }
            if (!merge.Create(nullptr, i > 0 ? subs[i - 1] : kType)) return;
        }
        auto sub = w.top()->GetSubNode();
        if (!sub) {
            errors.Raise(46, w.chain(), &subs[i]);
            return;
        }
        w.nodes.push_back(std::move(sub));
        NoteTouched(touched, w.top());
        positioned = w.top()->SetKey(subs[i]);
    }
    merge.Visit(tree, n > 0 ? subs[n - 1] : kType, positioned);
}

}  // namespace

void MwMergeIn(int kind, const std::string_view* subs, int n, const std::vector<window_node>& nodes) {
    SourceTree tree;
    for (const window_node& node : nodes) {
        SourceTree* at = &tree;
        for (const std::string& s : node.subs) at = at->Take(s);
        at->has_value = true;
        at->value = node.value;
    }
    TouchedList touched;
    try {
        Run(kind, subs, n, tree, touched);
    } catch (...) {
        AbandonUpdate(touched);
        throw;
    }
    EndUpdate(touched);
}

namespace {

void Collect(Walk& w, std::vector<std::string>& path, std::size_t room, std::vector<window_node>* out) {
    const int data = w.top()->Data();
    if (data & 1) {
        // An object value has no text to copy: MERGE leaves it out, as it
        // leaves out a local variable's object.
        if (com::Dispatch* object = w.top()->GetObject()) {
            object->release();
        } else {
            window_node node{path, {}};
            w.top()->GetValue(node.value);
            out->push_back(std::move(node));
        }
    }
    if (!(data & 2) || path.size() >= room) return;
    auto sub = w.top()->GetSubNode();
    if (!sub) return;
    w.nodes.push_back(std::move(sub));
    while (w.top()->NextKey()) {
        // A long MERGE answers Ctrl-C and a request to end the process.
        if (intr_pending.load(std::memory_order_acquire)) intr_raise();
        // A step lands on a key after the last one, never on the empty
        // text a walk starts from: that would begin the level again.
        if (w.top()->Key().empty()) break;
        path.push_back(w.top()->Key());
        Collect(w, path, room, out);
        path.pop_back();
    }
    w.nodes.pop_back();
}

}  // namespace

void MwMergeOut(int kind, const std::string_view* subs, int n, std::vector<window_node>* nodes) {
    nodes->clear();
    Walk w;
    if (!ReadWalk(w, kind, subs, n)) return;
    std::vector<std::string> path;
    Collect(w, path, n < int(kMaxSubs) ? kMaxSubs - std::size_t(n) : 0, nodes);
}

}  // namespace zvk::mw
