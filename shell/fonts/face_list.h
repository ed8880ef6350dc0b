// The display's font faces with their sizes, sorted by name in M
// collation (canonic numbers first, by value, then other texts by bytes),
// as M code walks them with $ORDER.  A scalable face offers every size and
// lists the single size 0; a bitmap face lists its point sizes 1 to 255,
// ascending, each once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace zvk {

// M collation of two texts: negative, 0 or positive.
int m_collate(const std::string& a, const std::string& b);

struct face_entry {
    std::string name;
    bool scalable = false;
    bool fixed_pitch = false;
    std::vector<std::uint8_t> sizes;  // {0} for a scalable face
};

class face_list {
  public:
    // Re-reads the faces of the display.  A face reported twice keeps one
    // entry; a scalable report wins over a bitmap one.
    void rebuild(ui::Backend& backend);
    // Adds one face as a display reports it (rebuild's step, and tests').
    void add(const ui::FaceInfo& face);
    const std::vector<face_entry>& entries() const { return entries_; }

    // The face of exactly this name (case counts), or null.
    const face_entry* find_face(const std::string& name) const;
    // The position of the first face not less than `name`; true when it
    // is equal.
    bool find(const std::string& name, std::size_t& position) const;

    // $ORDER over the faces: the face after (direction 1) or before (-1)
    // `key`; "" starts at either end; "" when there is none.
    std::string order(const std::string& key, int direction) const;
    // $ORDER over the sizes of a face: a key that is not a number, or one
    // that begins with "-", stands beyond the last size.
    static std::string order_size(const face_entry& face, const std::string& key, int direction);

  private:
    std::vector<face_entry> entries_;
};

}  // namespace zvk
