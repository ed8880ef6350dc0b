// Subscript nodes: the name level, the keyword level and the attribute
// level with its user attributes.
#include "mwapi/model/ssvn_node.h"

#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

// Walks the subscript levels of the window variables by holding one key and its place in a list or
// sorted set. SetKey keeps enough about a missing key for a later step to start between its
// neighbours. A step off either end clears the key, so the next one enters afresh from the first
// or last entry. The attribute level builds on the keyword level and puts the user attributes in
// the slot of YATTRS, where user_pos_ tells which one is current.
bool MSsvnNode::KeyIsNumber() const { return is_canonic_number(key_); }

bool IsValidElementName(std::string_view name) {
    // The "%" counts towards the 32, so at most 31 characters can follow it.
    if (name.empty() || name.size() > 32) return false;
    std::size_t i = name[0] == '%' ? 1 : 0;
    // A lone "%" has i equal to its size of 1 and fails here; the loop would let it through with
    // nothing checked.
    if (i == name.size()) return false;
    for (; i < name.size(); ++i) {
        const char c = name[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// ---- names of a list of elements -------------------------------------------------

bool MSsvnNameNode::SetKey(std::string_view key) {
    if (key.empty()) {
        Reset();
        return false;
    }
    key_.assign(key.data(), key.size());
    // The steps use index_ also when the name is absent, and then take it as the place where the
    // name would stand.
    found_ = list_->Find(key, &index_);
    return found_;
}

void MSsvnNameNode::Take(std::size_t i) {
    index_ = i;
    key_ = list_->At(i).GetName();
    found_ = true;
}

bool MSsvnNameNode::PrevKey() {
    if (!key_.empty()) {
        // Nothing lies before index 0, be it a found name or a missing one that would stand there.
        // The test also keeps the unsigned index_ - 1 from wrapping.
        if (index_ == 0) {
            Reset();
            return false;
        }
        Take(index_ - 1);
        return true;
    }
    if (list_->Count() == 0) return false;
    Take(list_->Count() - 1);
    return true;
}

bool MSsvnNameNode::NextKey() {
    std::size_t i = 0;
    // A missing key's index_ already names its follower, so only a found key moves on: from index_
    // 1 a found key gives 2, a missing one 1.
    if (!key_.empty()) i = found_ ? index_ + 1 : index_;
    if (i >= list_->Count()) {
        Reset();
        return false;
    }
    Take(i);
    return true;
}

std::unique_ptr<MSsvnNode> MSsvnNameNode::GetSubNode() {
    if (!found_ || index_ >= list_->Count()) return nullptr;
    MElementRef ref = list_->At(index_);
    if (!ref.IsValid()) return nullptr;
    return ref.GetEntity()->GetNode();
}

void MSsvnNameNode::Kill() {
    if (key_.empty() || !found_ || index_ >= list_->Count()) return;
    MElementRef ref = list_->At(index_);
    MElementRef::Delete(ref, true);
    // The old index no longer belongs to the key, so the next step starts from an end of the list.
    Reset();
}

// ---- keywords of a fixed set -------------------------------------------------------

bool MSsvnIdNode::SetKey(std::string_view key) {
    if (key.empty()) {
        Reset();
        return false;
    }
    key_.assign(key.data(), key.size());
    current_ = MKeywordTable::Lookup(key);
    position_ = -1;
    // The binary search needs ids_ in ascending order. A negative current_ skips it and leaves
    // position_ at -1.
    int lo = 0, hi = count_ - 1;
    while (current_ >= 0 && lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (ids_[mid] == current_) {
            position_ = mid;
            break;
        }
        if (ids_[mid] < current_)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A keyword that is not in this set keeps its id in current_, which InsertionPoint needs to
    // place it.
    found_ = position_ >= 0;
    return found_;
}

int MSsvnIdNode::InsertionPoint() const {
    int i = 0;
    if (current_ >= 0) {
        while (i < count_ && ids_[i] <= current_) ++i;
        return i;
    }
    // In M's collation canonic numbers come before other text, so a number stands ahead of the
    // first keyword.
    if (is_canonic_number(key_)) return 0;
    while (i < count_ && MKeywordTable::Name(ids_[i]).compare(key_) <= 0) ++i;
    return i;
}

void MSsvnIdNode::Take(int position) {
    position_ = position;
    current_ = ids_[position];
    key_ = std::string(MKeywordTable::Name(current_));
    found_ = true;
}

// Among STYLE, TYPE and WIDTH, a missing text that sorts between the first two has insertion point
// 1: this step takes 0, STYLE, and StepNext takes 1, TYPE.
bool MSsvnIdNode::StepPrev() {
    int p;
    if (key_.empty())
        p = count_ - 1;
    else if (position_ >= 0)
        p = position_ - 1;
    else
        p = InsertionPoint() - 1;
    if (p < 0) {
        Reset();
        return false;
    }
    Take(p);
    return true;
}

bool MSsvnIdNode::StepNext() {
    int p;
    if (key_.empty())
        p = 0;
    else if (position_ >= 0)
        p = position_ + 1;
    else
        p = InsertionPoint();
    if (p >= count_) {
        Reset();
        return false;
    }
    Take(p);
    return true;
}

bool MSsvnIdNode::PrevKey() { return StepPrev(); }
bool MSsvnIdNode::NextKey() { return StepNext(); }

// ---- an element's attributes ------------------------------------------------------

bool MSsvnAttrNode::SetKey(std::string_view key) {
    user_pos_ = -1;
    const bool found = MSsvnIdNode::SetKey(key);
    if (current_ != kw::YATTRS) return found;
    // The base class found only the YATTRS slot; the name itself must be in the user list.
    // position_ stays set for a missing name, and Create relies on that.
    found_ = false;
    if (position_ < 0) return false;
    for (std::size_t i = 0; i < user_->size(); ++i) {
        if ((*user_)[i].name == key) {
            user_pos_ = long(i);
            found_ = true;
            return true;
        }
    }
    return false;
}

bool MSsvnAttrNode::StepOnce(bool forward) {
    const long n = long(user_->size());
    if (current_ == kw::YATTRS && !key_.empty() && position_ >= 0) {
        // On a user attribute, or on an absent "Y" text.
        long next = -1;
        if (user_pos_ >= 0) {
            next = forward ? user_pos_ + 1 : user_pos_ - 1;
        } else if (forward) {
            // Without a user_pos_, as after KillYAttrs, the neighbour is found by collation. The
            // list is kept in that order, so the first hit is the nearest name.
            for (long i = 0; i < n && next < 0; ++i)
                if (collate((*user_)[std::size_t(i)].name, key_) > 0) next = i;
        } else {
            for (long i = n - 1; i >= 0 && next < 0; --i)
                if (collate((*user_)[std::size_t(i)].name, key_) < 0) next = i;
        }
        if (next >= 0 && next < n) {
            user_pos_ = next;
            key_ = (*user_)[std::size_t(next)].name;
            found_ = true;
            return true;
        }
        // Past the user attributes: on with the keyword beside YATTRS.
        user_pos_ = -1;
        // position_ still marks the YATTRS slot, so the loop below goes on to its neighbour and
        // does not enter the user attributes again.
        key_ = "YATTRS";
    }
    for (;;) {
        if (!(forward ? StepNext() : StepPrev())) return false;
        if (current_ != kw::YATTRS) return true;
        // The slot is empty but position_ now stands on it, so the next round steps past it.
        if (n == 0) continue;
        user_pos_ = forward ? 0 : n - 1;
        key_ = (*user_)[std::size_t(user_pos_)].name;
        return true;
    }
}

bool MSsvnAttrNode::NextKey() {
    for (;;) {
        if (!StepOnce(true)) {
            user_pos_ = -1;
            return false;
        }
        // A user attribute exists by being in the list; a keyword counts only if Data, asked for
        // the key just taken, is not 0.
        if (current_ == kw::YATTRS || Data() != 0) return true;
    }
}

bool MSsvnAttrNode::PrevKey() {
    for (;;) {
        if (!StepOnce(false)) {
            user_pos_ = -1;
            return false;
        }
        if (current_ == kw::YATTRS || Data() != 0) return true;
    }
}

int MSsvnAttrNode::Create(const std::string_view*, MElementRef* out) {
    if (current_ != kw::YATTRS || position_ < 0 || key_.empty()) return 46;
    // Inserting before the first greater name keeps the collation order that StepOnce depends on:
    // YB goes to index 1 between YA and YC.
    std::size_t at = 0;
    while (at < user_->size() && collate((*user_)[at].name, key_) <= 0) ++at;
    try {
        user_->insert(user_->begin() + long(at), MUserAttr{key_, {}});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    user_pos_ = long(at);
    found_ = true;
    *out = MElementRef();
    return 0;
}

bool MSsvnAttrNode::SetYAttrs(std::string_view text) {
    if (user_pos_ < 0) return false;
    (*user_)[std::size_t(user_pos_)].value.assign(text.data(), text.size());
    return true;
}

void MSsvnAttrNode::GetYAttrs(std::string& out) {
    if (user_pos_ >= 0) out += (*user_)[std::size_t(user_pos_)].value;
}

void MSsvnAttrNode::KillYAttrs() {
    if (user_pos_ < 0) return;
    user_->erase(user_->begin() + user_pos_);
    user_pos_ = -1;
    // key_ and position_ stay, so a following step still finds the neighbours of the killed name.
    found_ = false;
}

}  // namespace zvk::mw
