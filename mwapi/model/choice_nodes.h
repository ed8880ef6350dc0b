// The subscript levels of a list gadget's choices: CHOICE(value) with the
// text shown, below each choice its ACTIVE, AID and "Y" attributes, and
// VALUE(value), the selected values of a gadget that selects several.
// Each change marks the gadget's table changed, so that the gadget is
// applied at the end of the command.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/entity.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/choices.h"

namespace zvk::mw {

// A list holds at most this many choices: its rows are counted in 16 bits.
inline constexpr std::size_t kMaxChoices = 65535;

// Walks the choices that are not removed, in the window collation.
class MChoiceWalkNode : public MSsvnNode {
  public:
    MChoiceWalkNode(MEntity& owner, ChoiceList& list) : owner_(owner), list_(list), ref_(owner.Self()) {}
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    MElementRef GetRef() override { return ref_; }

  protected:
    // Whether a choice is one this level lists.
    virtual bool Listed(const ChoiceItem& item) const { return !item.removed(); }
    // The positioned choice, or null.
    ChoiceItem* Current();
    void Changed() { owner_.Table().changed = true; }
    MEntity& owner_;
    ChoiceList& list_;
    MElementRef ref_;
    std::size_t index_ = 0;

  private:
    bool Step(bool forward);
};

// CHOICE(value).
class MChoiceNode : public MChoiceWalkNode {
  public:
    using MChoiceWalkNode::MChoiceWalkNode;
    int Data() override { return Current() ? 11 : 0; }
    bool HasValue() override { return Current() != nullptr; }
    // A new choice (a TYPE is refused, 46; past kMaxChoices -1).
    int Create(const std::string_view* type_text, MElementRef* out) override;
    bool SetValue(std::string_view text) override;
    void GetValue(std::string& out) override;
    std::unique_ptr<MSsvnNode> GetSubNode() override;
    void Kill() override;
};

// VALUE(value) of a gadget that selects several: only the selected
// choices; SELECTMAX (0: no limit) bounds a new selection.
class MSelectionNode : public MChoiceWalkNode {
  public:
    MSelectionNode(MEntity& owner, ChoiceList& list, int limit) : MChoiceWalkNode(owner, list), limit_(limit) {}
    int Data() override { return Current() ? 1 : 0; }
    // A value that is no choice is refused (48), a TYPE too (46).
    int Create(const std::string_view* type_text, MElementRef* out) override;
    // Selects the choice: the value must be empty and the choice active,
    // within SELECTMAX.
    bool SetValue(std::string_view text) override;
    void Kill() override;

  protected:
    bool Listed(const ChoiceItem& item) const override { return !item.removed() && item.selected; }

  private:
    int limit_;
};

}  // namespace zvk::mw
