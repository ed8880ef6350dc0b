// The subscript-node interface through which the window variables are
// walked, one node per subscript level, and the reusable levels: a list
// of element names, a fixed sorted set of keywords, and an element's
// attribute level with its user attributes (names beginning with "Y").
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/values/user_attrs.h"

namespace zvk::com {
class Dispatch;
}

namespace zvk::mw {

class MEventList;

class MSsvnNode {
  public:
    virtual ~MSsvnNode() = default;
    virtual int GetAttrId() const { return -1; }
    // Positions the node on a key; true when an entry with that key exists.
    virtual bool SetKey(std::string_view key) = 0;
    // Step to the previous or next existing key (from the last or first
    // when the key is empty); false with the node reset at the end.
    virtual bool PrevKey() = 0;
    virtual bool NextKey() = 0;
    // Bit 0: the key has a value; bit 1: it has descendants.
    virtual int Data() = 0;
    // Whether a read of the key answers a value (some attributes read as
    // the empty text while $DATA says they are absent).
    virtual bool HasValue() { return (Data() & 1) != 0; }
    virtual MElementRef GetRef() { return {}; }
    // 0 when the entry named by the key was created (out names a new
    // element, or is null), else an MWAPI error code.
    virtual int Create(const std::string_view* type_text, MElementRef* out) {
        (void)type_text;
        (void)out;
        return 46;
    }
    // Takes back what the last Create of this node made without making an
    // element (a status bar, a pane, an item), when the SET that made it
    // fails: a failed SET leaves nothing behind.  Elements are deleted by
    // the update's end instead.
    virtual void Uncreate() {}
    virtual bool SetValue(std::string_view text) {
        (void)text;
        return true;
    }
    virtual void GetValue(std::string& out) { (void)out; }
    // The object the key's value is, when it is one: a new reference for
    // the caller; null for a text value or none.
    virtual com::Dispatch* GetObject() { return nullptr; }
    virtual std::unique_ptr<MSsvnNode> GetSubNode() { return nullptr; }
    virtual void Kill() {}
    virtual MEventList* GetEventList() { return nullptr; }

    const std::string& Key() const { return key_; }
    bool Found() const { return found_; }
    void ClearKey() {
        key_.clear();
        found_ = false;
    }
    bool KeyIsNumber() const;

  protected:
    std::string key_;
    bool found_ = false;
};

// Element names are 1 to 32 characters: an optional leading "%", then
// ASCII letters and digits.
bool IsValidElementName(std::string_view name);

// A level whose keys are the names of a list of elements.
class MSsvnNameNode : public MSsvnNode {
  public:
    explicit MSsvnNameNode(MElementList* list) : list_(list) {}
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    int Data() override { return found_ ? 2 : 0; }
    std::unique_ptr<MSsvnNode> GetSubNode() override;
    void Kill() override;
    void Reset() {
        ClearKey();
        index_ = 0;
    }

  protected:
    void Take(std::size_t i);
    MElementList* list_;
    std::size_t index_ = 0;
};

// A level whose keys are keywords from a sorted array of ids.
class MSsvnIdNode : public MSsvnNode {
  public:
    MSsvnIdNode(const int* ids, int count) : ids_(ids), count_(count) {}
    int GetAttrId() const override { return current_; }
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    int Data() override { return found_ ? 1 : 0; }
    void Reset() {
        ClearKey();
        position_ = -1;
        current_ = -1;
    }

  protected:
    // Where an absent key would stand among the ids.
    int InsertionPoint() const;
    void Take(int position);
    bool StepPrev();
    bool StepNext();
    const int* ids_;
    int count_;
    int position_ = -1;
    int current_ = -1;
};

// The attribute level of one element: keywords of its type, and its user
// attributes in the place of YATTRS.  Steps visit only attributes that
// exist (Data nonzero).
class MSsvnAttrNode : public MSsvnIdNode {
  public:
    MSsvnAttrNode(const int* ids, int count, MUserAttrList* user) : MSsvnIdNode(ids, count), user_(user) {}
    bool SetKey(std::string_view key) override;
    bool PrevKey() override;
    bool NextKey() override;
    int Create(const std::string_view* type_text, MElementRef* out) override;

  protected:
    bool SetYAttrs(std::string_view text);
    void GetYAttrs(std::string& out);
    void KillYAttrs();
    int YAttrsData() const { return user_pos_ >= 0 ? 1 : 0; }
    MUserAttrList* user_;
    long user_pos_ = -1;

  private:
    bool StepOnce(bool forward);
};

}  // namespace zvk::mw
