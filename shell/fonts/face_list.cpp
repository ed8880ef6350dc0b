// The face list: building it from the display, finding faces, $ORDER.
#include "shell/fonts/face_list.h"

#include <algorithm>
#include <cstdlib>

namespace zvk {

namespace {

// A canonic number: no leading zeros or "+", no trailing fraction zeros,
// no lone "." or "-0"; "0" itself.
bool canonic_number(const std::string& s) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    const std::size_t int_start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::string whole = s.substr(int_start, i - int_start);
    if (i == s.size()) {
        // A whole number: "0", or digits without a leading zero.
        if (whole == "0") return !negative;
        // An empty text and a lone "-" have no digits and fail here, as does "007".
        return !whole.empty() && whole[0] != '0';
    }
    // The whole part before a point must be empty or start with 1 to 9: ".5" and "10.5" pass,
    // "0.5" does not.
    if (s[i] != '.' || (!whole.empty() && whole[0] == '0')) return false;
    const std::size_t fraction_start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Turns away "1." (no fraction digits), "1.50" (trailing zero) and "1.5a" (text left over).
    return i == s.size() && i > fraction_start && s.back() != '0';
}

}  // namespace

// Gives the order -5, .5, 2, 10, "", "Arial": the empty text is not a number, so it follows the
// numbers and precedes other texts.
int m_collate(const std::string& a, const std::string& b) {
    const bool na = canonic_number(a), nb = canonic_number(b);
    if (na && nb) {
        const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (na != nb) return na ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void face_list::add(const ui::FaceInfo& face) {
    std::size_t at = 0;
    // A failed find still sets the position where the name belongs, and the insert below uses it
    // to keep entries_ sorted without a new sort.
    if (find(face.name, at)) {
        face_entry& e = entries_[at];
        // Only a bitmap entry is upgraded; a second bitmap report changes nothing, and its sizes
        // are not merged.
        if (face.scalable && !e.scalable) {
            e.scalable = true;
            e.fixed_pitch = face.fixed_pitch;
            e.sizes = {0};
        }
        return;
    }
    face_entry e;
    e.name = face.name;
    e.scalable = face.scalable;
    e.fixed_pitch = face.fixed_pitch;
    if (face.scalable) {
        e.sizes = {0};
    } else {
        // The range is checked before the cast, since 256 would wrap to 0, the size that marks a
        // scalable face.
        for (int p : face.points)
            if (p >= 1 && p <= 255) e.sizes.push_back(static_cast<std::uint8_t>(p));
        // unique drops only neighbouring duplicates, so the sort comes first: {12, 8, 12} becomes
        // {8, 12}. The binary search in order_size needs this order too.
        std::sort(e.sizes.begin(), e.sizes.end());
        e.sizes.erase(std::unique(e.sizes.begin(), e.sizes.end()), e.sizes.end());
    }
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
}

void face_list::rebuild(ui::Backend& backend) {
    entries_.clear();
    for (const ui::FaceInfo& f : backend.font_faces()) add(f);
}

// The pointer leads into entries_, so a later add or rebuild can invalidate it.
const face_entry* face_list::find_face(const std::string& name) const {
    for (const face_entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

bool face_list::find(const std::string& name, std::size_t& position) const {
    // The binary search holds only while entries_ is sorted by m_collate, the same comparison.
    const auto it =
        std::lower_bound(entries_.begin(), entries_.end(), name,
                         [](const face_entry& e, const std::string& n) { return m_collate(e.name, n) < 0; });
    position = static_cast<std::size_t>(it - entries_.begin());
    return it != entries_.end() && m_collate(it->name, name) == 0;
}

std::string face_list::order(const std::string& key, int direction) const {
    if (entries_.empty()) return {};
    if (key.empty()) return direction < 0 ? entries_.back().name : entries_.front().name;
    std::size_t at = 0;
    const bool found = find(key, at);
    if (direction >= 0) {
        // A key that is not listed already has its successor at this position. With Arial and
        // Courier, "B" gives position 1: forward answers Courier, backward Arial.
        const std::size_t next = found ? at + 1 : at;
        return next < entries_.size() ? entries_[next].name : std::string();
    }
    return at > 0 ? entries_[at - 1].name : std::string();
}

std::string face_list::order_size(const face_entry& face, const std::string& key, int direction) {
    const std::vector<std::uint8_t>& s = face.sizes;
    // A bitmap face with no point size in range has an empty list, on which front and back must
    // not be called.
    if (s.empty()) return {};
    if (key.empty()) return std::to_string(direction < 0 ? s.back() : s.front());
    // With sizes {8, 10, 12}, the key "abc" gives "" forward and 12 backward.
    std::size_t at = s.size();  // not a number, or negative: beyond the last size
    bool found = false;
    if (key[0] != '-' && key[0] >= '0' && key[0] <= '9') {
        const unsigned long v = std::strtoul(key.c_str(), nullptr, 10);
        at = static_cast<std::size_t>(
            std::lower_bound(s.begin(), s.end(), v, [](std::uint8_t a, unsigned long b) { return a < b; }) -
            s.begin());
        // With {8, 10, 12}, the key 9 lands on position 1 unfound, giving 10 forward and 8
        // backward; the key 10 is found and gives 12 or 8.
        found = at < s.size() && s[at] == v;
    }
    if (direction >= 0) {
        const std::size_t next = found ? at + 1 : at;
        return next < s.size() ? std::to_string(s[next]) : std::string();
    }
    return at > 0 ? std::to_string(s[at - 1]) : std::string();
}

}  // namespace zvk
