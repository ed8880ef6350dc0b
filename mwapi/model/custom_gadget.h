// The CUSTOM gadget on the model side: a gadget that hosts a control named
// by its TYPE ("CUSTOM," and a "{CLSID}", a ProgID or "<saved state>"),
// with its attributes (CEVENT, ZEXCLUSIVE beside the untitled gadget's),
// its events (FOCUS, HELP, PROPCHANGED, PROPCHANGING, UNFOCUS), the events
// of its control under CEVENT by the control's own names, the queued
// events that carry a control event's arguments (^$EVENT("PARAMS", name))
// or a property's name, and the exclusive groups of a window.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/control_types.h"
#include "mwapi/model/custom_events.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/queued_event.h"

namespace zvk::mw {

// What the entity asks of the presentation that hosts the control.
class MCustomView {
  public:
    virtual ~MCustomView() = default;
    // A show asked for while an enclosing element was hidden waits.
    virtual bool ShowPending() const = 0;
    virtual void ShowAgain() = 0;
    // Whether the control's mnemonics include Alt and the character.
    virtual bool MatchesControlMnemonic(unsigned character) = 0;
    virtual bool ActsLikeLabel() = 0;
    virtual bool ActsLikeButton() = 0;
    virtual void SetDefaultButton(bool on) = 0;
    // Switches the control's value off (another member of its exclusive
    // group went on).
    virtual void ResetExclusive() = 0;
    // The control's automation object (null while there is none).
    virtual com::Dispatch* ControlDispatch() = 0;
};

class MeCustom : public MeUntitledGadget {
  public:
    MeCustom(MElementRef self, MElementRef parent);
    ~MeCustom() override;

    // The text after "CUSTOM," in the TYPE the gadget was made with.
    void SetControlText(std::string_view text) { control_text_.assign(text); }
    const std::string& ControlText() const { return control_text_; }
    MCustomEventList& ControlEvents() { return cevent_; }
    // Whether the CEVENT specifications changed since the last question.
    bool TakeControlEventsChanged();

    // CEVENT specifications made or killed count as a change of the
    // gadget: its apply at the end of the SET checks their names.
    bool ApplyChanges() override;
    bool SpecialData(int id, int* data) override;
    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialKill(int id) override;
    std::unique_ptr<MSsvnNode> SubNodeFor(int id) override;
    bool MatchesMnemonic(unsigned character) override;
    void Notify(MNotification& n) override;
    bool CanBeDefault() override;
    void SetDefault(bool on) override;

    void SetCustomView(MCustomView* view) { custom_view_ = view; }
    MCustomView* CustomView() const { return custom_view_; }

    // A control event: fired at once with its arguments when a CEVENT
    // specification of the event may fire; by-reference arguments the
    // callback changed go back into params.
    void FireControlEvent(const std::shared_ptr<MCtlEventList>& types, com::DispId id, com::DispParams* params);
    // A property change request: the answer (1 lets it happen) after the
    // PROPCHANGING callback; 1 without one.
    int FirePropChanging(const std::string& property);
    void FirePropChanged(const std::string& property);
    // The control's value went on: the other gadgets of the window with the
    // same ZEXCLUSIVE text switch theirs off.
    void ResetExclusiveGroup();

  private:
    std::string control_text_;
    MCustomEventList cevent_;
    bool cevent_changed_ = false;
    MCustomView* custom_view_ = nullptr;
};

std::unique_ptr<MEntity> MakeCustomEntity(MElementRef self, MElementRef parent);

// A control event being delivered: TYPE is the control's event name and
// PARAMS the arguments that were passed.
class MQEventCustom : public MQEvent {
  public:
    MQEventCustom(std::string callback, MElementRef element, std::string name,
                  std::unique_ptr<MCtlEventArgs> args, com::DispParams* params);
    // Delivered at once when nothing waits (the control waits for it).
    bool DeliverNow() override {
        synchronous = 1;
        return true;
    }
    bool IsSameAs(const MQEvent&) const override { return false; }
    // The arguments the callback changed go back to the control.
    void OnDelivered() override;
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;
    std::unique_ptr<MSsvnNode> GetSubNode(int id) override;
    MCtlEventArgs* Args() { return args_.get(); }

  private:
    std::string name_;
    std::unique_ptr<MCtlEventArgs> args_;
    com::DispParams* params_;  // the control's, while it waits for the call
};

// PROPCHANGING and PROPCHANGED: PROPERTY names the property; a
// PROPCHANGING delivered at once answers the request with its OK.
class MQEventProp : public MQEvent {
  public:
    MQEventProp(int type, std::string callback, MElementRef element, std::string property, int* result);
    bool DeliverNow() override {
        synchronous = 1;
        return true;
    }
    bool IsSameAs(const MQEvent&) const override { return false; }
    void OnDelivered() override;
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;

  private:
    std::string property_;
    int* result_;
};

}  // namespace zvk::mw
