// Event specifications: for one element and one event keyword, the
// callback, whether it is enabled and, for character, key and pointer
// events, an input filter (FILTERIN).  An element's specifications form
// its event list, reached as ^$WINDOW(...,"EVENT",event).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

class MEventList;

class MESpec {
  public:
    enum class Filter { None, Char, Key, Pointer };
    MESpec(int event_id, MEventList* owner);
    virtual ~MESpec() = default;
    MESpec(const MESpec&) = delete;
    MESpec& operator=(const MESpec&) = delete;
    int EventId() const { return id_; }
    bool SetCallback(std::string_view text);
    const std::string& Callback() const { return callback_; }
    void SetEnabled(bool on) { flags_ = on ? flags_ | 1 : flags_ & ~1; }
    bool Enabled() const { return (flags_ & 1) != 0; }
    bool IsEnabled() const { return (flags_ & 3) == 3; }
    // Fires only while an ESTART runs and no engine change is in progress.
    virtual bool CanFire() const;
    // The level below the specification: ENABLE, and FILTERIN for the
    // filtered events.
    std::unique_ptr<MSsvnNode> GetNode();

    Filter FilterKind() const { return filter_; }
    const std::string& FilterText() const { return filter_text_; }
    // False when the text is refused; a refused text leaves no filter.
    bool SetFilter(std::string_view text);
    void ClearFilter();
    // Whether a typed ANSI character is kept out by a CHAR filter.
    bool IsFilteredOut(unsigned char character) const;
    // Whether a key code (KEYDOWN, KEYUP) or pointer-button code (the
    // pointer events) passes the filter's names.
    bool Accepts(unsigned code) const;
    MEventList* Owner() const { return owner_; }

  private:
    int id_;
    MEventList* owner_;
    std::string callback_;
    int flags_ = 1;
    Filter filter_;
    std::string filter_text_;
    std::string filter_chars_;
    std::vector<std::string> filter_names_;
};

class MEventList {
  public:
    // admitted: sorted keyword ids of the events the element may have.
    MEventList(bool build, const int* admitted, int count);
    MESpec* FindSpec(int id) const;
    bool Add(std::unique_ptr<MESpec> spec);
    void Remove(MESpec* spec);
    void DeleteAll();
    bool Empty() const { return specs_.empty(); }
    bool Build() const { return build_; }
    bool Admits(int id) const;
    std::unique_ptr<MSsvnNode> GetNode();
    bool changed = false;

  private:
    friend class MSsvnEventListNode;
    bool build_;
    const int* ids_;
    int count_;
    std::vector<std::unique_ptr<MESpec>> specs_;  // ascending ids
};

}  // namespace zvk::mw
