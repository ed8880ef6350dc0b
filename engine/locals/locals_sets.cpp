// Local variable sets: several symbol tables for one job, switched by
// moving the 64 queue heads of the current set (see locals.h).
//
// The record of the sets (job_rec::lvsets) is made at the first switch.
// Each set counts its uses: 1 while it is current, and 1 for each place
// it takes on the stack of sets left.  A set that is freed while in use is
// marked and goes when its count falls to 0.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/locals/locals.h"
#include "engine/locals/locals_internal.h"

namespace zvk {

struct lv_set {
    std::string id;
    NAMESTE* queues[kSetQueues] = {};  // the set's queue heads while it is not current
    int uses = 0;
    bool doomed = false;               // freed while in use: goes when no longer used
};

struct lv_sets {
    std::unordered_map<std::string, std::unique_ptr<lv_set>> sets;  // every set, the first one under ""
    std::vector<lv_set*> stack;                                      // the sets left, newest last
    lv_set* current = nullptr;
};

namespace {

lv_sets& sets_of(job_rec* job) {
    if (!job->lvsets) {
        auto s = std::make_unique<lv_sets>();
        auto first = std::make_unique<lv_set>();
        first->uses = 1;  // current
        s->current = first.get();
        s->sets.emplace(std::string(), std::move(first));
        job->lvsets = s.release();
    }
    return *job->lvsets;
}

// Puts set `to` in the job's queues in place of the current set, whose
// heads go to its record.
void swap_in(job_rec* job, lv_sets& s, lv_set* to) {
    std::memcpy(s.current->queues, job->lnames, sizeof s.current->queues);
    std::memcpy(job->lnames, to->queues, sizeof to->queues);
    std::memset(to->queues, 0, sizeof to->queues);
    s.current = to;
    lv::forget_entries(job);
}

// Frees the variables of a set that is not current and forgets it.
void set_drop(job_rec* job, lv_sets& s, lv_set* set) {
    // The last name belongs to the current set: it stays.
    NAMESTE* last = job->lastlname;
    lv::release_names(job, set->queues, kSetQueues);
    job->lastlname = last;
    s.sets.erase(std::string(set->id));
}

}  // namespace

void lvn_set_enter(job_rec* job, const char* id, size_t len) {
    lv_sets& s = sets_of(job);
    const std::string key(id, len);
    auto it = s.sets.find(key);
    lv_set* to = it == s.sets.end() ? nullptr : it->second.get();
    if (to && to != s.current && to->uses > 0) err_raise(err::FUNCT_2_6);
    // Room first, so that a failure changes nothing.
    s.stack.reserve(s.stack.size() + 1);
    if (!to) {
        auto made = std::make_unique<lv_set>();
        made->id = key;
        to = made.get();
        s.sets.emplace(key, std::move(made));
    }
    s.stack.push_back(s.current);
    if (to == s.current) {
        ++to->uses;
        return;
    }
    to->uses = 1;
    swap_in(job, s, to);
}

void lvn_set_leave(job_rec* job) {
    lv_sets* s = job->lvsets;
    if (!s || s->stack.empty()) return;
    lv_set* back = s->stack.back();
    s->stack.pop_back();
    lv_set* left = s->current;
    --left->uses;
    if (back == left) return;
    swap_in(job, *s, back);
    if (left->uses == 0 && left->doomed) set_drop(job, *s, left);
}

int lvn_set_free(job_rec* job, const char* id, size_t len) {
    if (len == 0) err_raise(err::FUNCT_2_6);
    lv_sets* s = job->lvsets;
    if (!s) return 0;
    auto it = s->sets.find(std::string(id, len));
    if (it == s->sets.end()) return 0;
    lv_set* set = it->second.get();
    if (set->uses > 0) {
        set->doomed = true;
        return 0;
    }
    set_drop(job, *s, set);
    return 1;
}

int lvn_set_count(const job_rec* job) {
    return job->lvsets ? int(job->lvsets->sets.size()) - 1 : 0;
}

std::string_view lvn_set_current(const job_rec* job) {
    return job->lvsets ? std::string_view(job->lvsets->current->id) : std::string_view();
}

void lvn_sets_release(job_rec* job) {
    lv_sets* s = job->lvsets;
    if (!s) return;
    NAMESTE* last = job->lastlname;
    for (auto& [key, set] : s->sets)
        if (set.get() != s->current) lv::release_names(job, set->queues, kSetQueues);
    job->lastlname = last;
    delete s;
    job->lvsets = nullptr;
}

namespace lv {

std::vector<NAMESTE* const*> stored_set_queues(const job_rec* job) {
    std::vector<NAMESTE* const*> out;
    if (const lv_sets* s = job->lvsets)
        for (const auto& [key, set] : s->sets)
            if (set.get() != s->current) out.push_back(set->queues);
    return out;
}

}  // namespace lv

}  // namespace zvk
