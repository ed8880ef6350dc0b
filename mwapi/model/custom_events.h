// The event specifications of a hosted control (a CUSTOM gadget's CEVENT
// attribute): keyed by the control's event names instead of keywords,
// kept in name order.  Any name is accepted when it is set; once the
// control's type is known, the names it does not have are removed.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/event_spec.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

// The events a hosted control's type offers, by name; shared by the
// control and the lists that hold it.
class MCtlEventTable {
  public:
    virtual ~MCtlEventTable() = default;
    virtual bool HasEvent(std::string_view name) const = 0;
};

class MCustomEventList;

// One control event's specification (event id CEVENT) and its name.
class MESpecCustom : public MESpec {
  public:
    MESpecCustom(std::string_view name, MCustomEventList* owner);
    const std::string& Name() const { return name_; }
    // Fires while an ESTART level exists, also while the engine changes
    // elements.
    bool CanFire() const override;

  private:
    std::string name_;
};

class MCustomEventList : public MEventList {
  public:
    MCustomEventList();
    // Inserts in name order; false when a specification of that name is
    // listed already.
    bool Add(std::unique_ptr<MESpecCustom> spec);
    // Found, and the index of the name or the index it would take.
    bool FindIndex(std::string_view name, std::size_t* index) const;
    MESpecCustom* FindSpec(std::string_view name) const;
    void Remove(MESpecCustom* spec);
    std::size_t Count() const { return specs_.size(); }
    MESpecCustom* At(std::size_t i) const { return specs_[i].get(); }
    // Replaces the control's type table.
    void SetEventTable(std::shared_ptr<const MCtlEventTable> table) { table_ = std::move(table); }
    // Removes every specification whose name the type table does not have
    // and answers false with the first such name; false also without a
    // type table.
    bool Validate(std::string* first_removed);
    // The CEVENT level; a creation also sets *changed_mark (the owner's
    // mark that its specifications changed) when given.
    std::unique_ptr<MSsvnNode> GetNode(bool* changed_mark = nullptr);

  private:
    std::vector<std::unique_ptr<MESpecCustom>> specs_;  // name order
    std::shared_ptr<const MCtlEventTable> table_;
};

}  // namespace zvk::mw
