// The roots of the window variables (^$DISPLAY, $EREF, ^$EVENT,
// ^$WINDOW) and their first levels: the display's name, the top-level
// window names (where windows are created and killed) and the attributes
// of the event being processed.
#pragma once
#include <memory>

#include "mwapi/model/model.h"
#include "mwapi/model/ssvn_node.h"

namespace zvk::mw {

class MQEvent;

class MSsvnRoot : public MSsvnNode {
  public:
    enum Kind : int { kNone = 0, kDisplay = 1, kEref = 2, kEvent = 3, kWindow = 4 };
    explicit MSsvnRoot(MSsvnRootState* state) : state_(state) {}
    // Selects the variable; for ^$EVENT whether an event is being processed.
    bool SelectRoot(int kind);
    bool SetKey(std::string_view) override { return false; }
    bool PrevKey() override { return false; }
    bool NextKey() override { return false; }
    int Data() override;
    int Create(const std::string_view*, MElementRef*) override { return 48; }
    void GetValue(std::string& out) override;
    std::unique_ptr<MSsvnNode> GetSubNode() override;
    void Kill() override;
    int kind() const { return kind_; }

  private:
    MSsvnRootState* state_;
    int kind_ = kNone;
};

class MSsvnDisplayNode : public MSsvnNode {
  public:
    explicit MSsvnDisplayNode(const std::string* name) : name_(name) {}
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    int Data() override { return found_ ? 2 : 0; }
    std::unique_ptr<MSsvnNode> GetSubNode() override;
    void Kill() override;

  private:
    const std::string* name_;
};

class MSsvnWindowNode : public MSsvnNameNode {
  public:
    using MSsvnNameNode::MSsvnNameNode;
    int Create(const std::string_view* type_text, MElementRef* out) override;
    void Kill() override;
};

// The attributes of the event whose callback runs.
class MSsvnEventNode : public MSsvnIdNode {
  public:
    explicit MSsvnEventNode(MQEvent* event);
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    int Data() override;
    void GetValue(std::string& out) override;
    void Kill() override;
    std::unique_ptr<MSsvnNode> GetSubNode() override;

  private:
    MQEvent* event_;
};

}  // namespace zvk::mw
