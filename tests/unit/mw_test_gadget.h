// A minimal gadget of the tests' own on the gadget bases: TEXT is taken
// by a titled test gadget, CHECK and LABEL by untitled ones.  Its control
// paints its background and keeps a log of its mnemonic actions and
// realizes; nothing of a real gadget type's behaviour is in it.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/element.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw::test {

struct GadgetLog {
    std::vector<std::string> lines;
    int realizes = 0;
    bool fail_create = false;      // CreateWnd fails
    bool no_presentation = false;  // the factory makes none
};
inline GadgetLog& gadget_log() {
    static GadgetLog log;
    return log;
}

inline constexpr int kTestEvents[] = {kw::CHANGE, kw::CHAR,    kw::CLICK, kw::FOCUS,
                                      kw::HELP,   kw::KEYDOWN, kw::PDOWN, kw::UNFOCUS};

inline const std::vector<MAttrRule>& titled_rules() {
    static const std::vector<MAttrRule> rules =
        GadgetRules(true, {{kw::VALUE, AttrForm::Text, "", SetRule::Any, KillRule::Default, DataRule::One}});
    return rules;
}
inline const std::vector<MAttrRule>& untitled_rules() {
    static const std::vector<MAttrRule> rules = GadgetRules(false, {});
    return rules;
}

class TestTitled : public MeTitledGadget {
  public:
    TestTitled(MElementRef self, MElementRef parent)
        : MeTitledGadget(self, parent, titled_rules(), etype::TEXT, kTestEvents,
                         int(std::size(kTestEvents))) {}
};

class TestUntitled : public MeUntitledGadget {
  public:
    TestUntitled(MElementRef self, MElementRef parent, int type)
        : MeUntitledGadget(self, parent, untitled_rules(), type, kTestEvents, int(std::size(kTestEvents))) {}
};

template <class Base>
class MpTest : public Base {
  public:
    explicit MpTest(MEntity& entity) : Base(entity) {}
    bool Realize(bool create) override {
        ++gadget_log().realizes;
        return Base::Realize(create);
    }
    void OnMnemonic(unsigned character) override {
        std::string line = "MNEMONIC ";
        line += this->Self().GetName();
        line += ' ';
        line += char(character);
        gadget_log().lines.push_back(line);
    }

  protected:
    bool CreateWnd() override { return !gadget_log().fail_create && this->CreateControl(0, ""); }
};

inline std::unique_ptr<MEntity> make_titled(MElementRef self, MElementRef parent) {
    return std::make_unique<TestTitled>(self, parent);
}
inline std::unique_ptr<MEntity> make_check(MElementRef self, MElementRef parent) {
    return std::make_unique<TestUntitled>(self, parent, etype::CHECK);
}
inline std::unique_ptr<MEntity> make_label(MElementRef self, MElementRef parent) {
    return std::make_unique<TestUntitled>(self, parent, etype::LABEL);
}
inline std::unique_ptr<MPresentation> present_titled(MEntity& e) {
    if (gadget_log().no_presentation) return nullptr;
    return std::make_unique<MpTest<MpTitledGadget>>(e);
}
inline std::unique_ptr<MPresentation> present_untitled(MEntity& e) {
    if (gadget_log().no_presentation) return nullptr;
    return std::make_unique<MpTest<MpUntitledGadget>>(e);
}

// A gadget created in a window's G collection as an M SET of its TYPE
// makes it, not yet applied; null (with a test failure) when refused.
inline MElementRef make_gadget(MElementRef window, const std::string& name, int type) {
    MElementRef ref;
    MEntity* w = window.IsValid() ? window.GetEntity() : nullptr;
    std::unique_ptr<MSsvnNode> g = w ? w->SubNodeFor(kw::G) : nullptr;
    EXPECT_NE(g, nullptr);
    if (!g) return ref;
    EXPECT_FALSE(g->SetKey(name)) << name << " exists";
    const std::string_view type_text = MTypeNames::Name(type);
    EXPECT_EQ(g->Create(&type_text, &ref), 0) << name;
    return ref;
}

inline void register_test_gadgets(bool on) {
    SetEntityMaker(etype::TEXT, on ? make_titled : nullptr);
    SetEntityMaker(etype::CHECK, on ? make_check : nullptr);
    SetEntityMaker(etype::LABEL, on ? make_label : nullptr);
    SetPresentationFactory(etype::TEXT, on ? present_titled : nullptr);
    SetPresentationFactory(etype::CHECK, on ? present_untitled : nullptr);
    SetPresentationFactory(etype::LABEL, on ? present_untitled : nullptr);
    gadget_log() = GadgetLog{};
}

}  // namespace zvk::mw::test
