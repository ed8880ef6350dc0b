// Queued events: one occurrence of an event waiting for its callback or
// being processed by it, with the attributes ^$EVENT reads meanwhile.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/element.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

// CLASS: 0 "CUSTOM", 1 "WINDOW", 2 "ZDATA", 3 "ZBUILD", 4 "LINK".
enum ClassKind : int { kClassCustom, kClassWindow, kClassZData, kClassZBuild, kClassLink };

class MQEvent {
  public:
    MQEvent(int type, int class_kind, std::string callback, MElementRef element);
    virtual ~MQEvent() = default;
    // Asked only when the queue is empty and no callback runs: whether to
    // dispatch at once, inside the message that produced the event.
    virtual bool DeliverNow() { return false; }
    // Whether this new event repeats the queued one so that it may replace it.
    virtual bool IsSameAs(const MQEvent& queued) const;
    virtual void OnDelivered() {}
    // A focus change waits for this event's callback (UNFOCUS or CHANGE of
    // the element the focus leaves): until it runs no window has the focus.
    virtual bool HoldsFocusChange() const { return false; }
    // $DATA of ^$EVENT(name): 0 absent, 1 value, 3 value and descendants.
    virtual int HasAttr(int id) const;
    virtual void GetAttr(int id, std::string& out) const;
    // The level below ^$EVENT(name) (the arguments of a control's event
    // under PARAMS); null for an attribute without one.
    virtual std::unique_ptr<MSsvnNode> GetSubNode(int id) {
        (void)id;
        return nullptr;
    }

    int type;
    int class_kind;
    std::string callback;
    MElementRef element;
    int sequence = 0;
    int ok = 0;
    int synchronous = 0;

  protected:
    bool SameBase(const MQEvent& o) const {
        return type == o.type && class_kind == o.class_kind && callback == o.callback && element == o.element;
    }
};

// A TIMER element's event: one still waiting takes the place of a new
// one, and its delivery starts the element's next count.
class MQEventTimer : public MQEvent {
  public:
    using MQEvent::MQEvent;
    bool IsSameAs(const MQEvent& queued) const override { return SameBase(queued); }
    void OnDelivered() override;
};

// A selection of a choice (a menu item, a tool bar button): CHOICE names
// it.  A synchronous one is delivered at once when nothing else waits (a
// menu item whose submenu is opening, so its callback runs before the
// submenu shows).
class MQEventSelect : public MQEvent {
  public:
    MQEventSelect(int type, int class_kind, std::string callback, MElementRef element, std::string choice,
                  bool synchronous);
    bool DeliverNow() override { return synchronous != 0; }
    bool IsSameAs(const MQEvent&) const override { return false; }
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;
    std::string choice;
};

// An event made by ETRIGGER, carrying the attributes its data gave.
class MQEventTrigger : public MQEvent {
  public:
    MQEventTrigger(int type, int class_kind, std::string callback, MElementRef element);
    bool IsSameAs(const MQEvent&) const override { return false; }
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;
    void SetPendingName(std::string_view name);
    bool SetPendingValue(std::string_view text);
    // Stores the text only for an attribute the event's type admits.
    bool SetAttr(int id, std::string_view text);

  private:
    bool Admits(int id) const;
    std::map<int, std::string> attrs_;
    int pending_ = -1;
};

}  // namespace zvk::mw
