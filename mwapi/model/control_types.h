// The type tables of hosted control classes and the arguments of one
// firing of a control's event.  A class's table (its events with their
// parameters, its properties, its value property) is read once from the
// class information the control gives (its coclass with the default and
// outgoing member tables) and shared by every gadget that hosts the class;
// the application's cache finds it by class identifier while anyone holds
// it.  The arguments of an event are kept as texts (objects as objects) in
// the parameters' name order, so that M reads them under ^$EVENT, and the
// ones the caller passed by reference are written back after the callback.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mwapi/model/custom_events.h"
#include "platform/com/control.h"
#include "platform/com/dispatch.h"

namespace zvk::mw {

class MCtlEventList;

// One event of a class: its dispatch id, its name and its parameters in
// name order (M collation), each with its call position and id.
class MCtlEventInfo {
  public:
    MCtlEventInfo(MCtlEventList* owner, com::DispId id, std::string name);
    MCtlEventList* Owner() const { return owner_; }
    com::DispId MemberId() const { return id_; }
    const std::string& Name() const { return name_; }
    std::size_t ParamCount() const { return names_.size(); }
    const std::string& GetParamName(std::size_t i) const { return names_[i]; }
    int Position(std::size_t i) const { return positions_[i]; }
    com::DispId ParamId(std::size_t i) const { return ids_[i]; }
    // Inserted before the first name that sorts after it.
    void AddParam(std::string name, int position, com::DispId id);
    // True with the index when found; else false with the index of the
    // last name that sorts before it (-1 when none).
    bool FindParam(std::string_view name, int* index) const;
    // The sorted index of the parameter at a call position or with an id;
    // -1 when none.
    int FindByPosition(int position) const;
    int FindByDispid(com::DispId id) const;

  private:
    MCtlEventList* owner_;
    com::DispId id_;
    std::string name_;
    std::vector<std::string> names_;
    std::vector<int> positions_;
    std::vector<com::DispId> ids_;
};

// The type table of one control class.  Holders share it (shared_ptr);
// the cache keeps it only while someone does.
class MCtlEventList : public MCtlEventTable, public std::enable_shared_from_this<MCtlEventList> {
  public:
    explicit MCtlEventList(const com::Guid& clsid) : clsid_(clsid) {}
    // A table leaves the cache as its last holder lets it go.
    ~MCtlEventList() override;
    const com::Guid& Clsid() const { return clsid_; }

    // Events from the coclass's default outgoing interface; false when it
    // has none.
    bool ReadEvents(const com::CoClassInfo& coclass);
    // Properties from a member table (every member that is not a plain
    // method, once per id), and the value property: "Value" declared as
    // the class says (a truth-value type of its own, or three states).
    bool ReadProperties(const com::ClassInfo& members, com::ValueDecl value_decl);
    // From a live control: events through its class information, then
    // properties from its Dispatch's one type information.
    bool ReadFromObject(com::Unknown* control);

    const MCtlEventInfo* FindByName(std::string_view name) const;
    const MCtlEventInfo* FindByDispid(com::DispId id) const;
    bool HasEvent(std::string_view name) const override { return FindByName(name) != nullptr; }
    std::size_t EventCount() const { return events_.size(); }
    const MCtlEventInfo& EventAt(std::size_t i) const { return *events_[i]; }

    // The stock names by their ids, else the property table's, else empty.
    std::string GetPropertyName(com::DispId id) const;
    std::size_t PropertyCount() const { return prop_names_.size(); }

    com::DispId ValueDispid() const { return value_id_; }
    bool BooleanValue() const { return boolean_value_; }
    bool ThreeStateValue() const { return three_state_value_; }

  private:
    com::Guid clsid_;
    std::vector<std::unique_ptr<MCtlEventInfo>> events_;  // name order
    std::vector<std::string> prop_names_;
    std::vector<com::DispId> prop_ids_;
    com::DispId value_id_ = com::DISPID_UNKNOWN;
    bool boolean_value_ = false;
    bool three_state_value_ = false;
};

// The application's type tables, one per class while anyone holds it.
class MCtlEventListCache {
  public:
    std::shared_ptr<MCtlEventList> FindByClsid(const com::Guid& clsid);
    // The table of the class of a created control (its user class id),
    // read from the object when there is none yet; null when the object
    // tells no class.
    std::shared_ptr<MCtlEventList> AcquireFromObject(com::Unknown* control);
    // The table of a class read from its coclass and member table.
    std::shared_ptr<MCtlEventList> Acquire(const com::CoClassInfo& coclass, const com::ClassInfo* members);
    std::size_t Count() const { return tables_.size(); }
    // Called by a table as it goes.
    void Remove(const MCtlEventList* table);

    static MCtlEventListCache& Get();

  private:
    std::vector<MCtlEventList*> tables_;  // not owned: each leaves as it goes
};

// The arguments of one firing: a text (or an object) per parameter in the
// event's sorted order, where each came from in the caller's array and
// whether it was passed by reference.
class MCtlEventArgs {
  public:
    // Null when the arguments cannot be built.
    static std::unique_ptr<MCtlEventArgs> Build(const com::DispParams* params, const MCtlEventInfo& event,
                                                std::shared_ptr<MCtlEventList> holder);
    ~MCtlEventArgs();
    MCtlEventArgs(const MCtlEventArgs&) = delete;
    MCtlEventArgs& operator=(const MCtlEventArgs&) = delete;

    const MCtlEventInfo& Event() const { return *event_; }
    int Size() const { return int(values_.size()); }
    int Used() const { return used_; }
    bool Passed(int i) const { return i >= 0 && i < Size() && sources_[std::size_t(i)] >= 0; }
    int FirstArg() const;
    int LastArg() const;
    // The greatest passed index not above i, else -1; the smallest passed
    // index above i, else Size().
    int PrevArg(int i) const;
    int NextArg(int i) const;
    com::VarType GetArgType(int i) const { return values_[std::size_t(i)].vt; }
    std::string GetArgText(int i) const;
    void SetArgText(int i, std::string_view text);
    com::Dispatch* GetArgObject(int i) const;
    // Takes over one reference of the object (the old one is released).
    void SetArgObject(int i, com::Dispatch* object);
    bool IsByRef(int i) const { return byref_[std::size_t(i)] != 0; }
    // Stores the by-reference values back into the caller's arguments.
    void WriteBack(com::DispParams* params);

  private:
    MCtlEventArgs() = default;
    const MCtlEventInfo* event_ = nullptr;
    std::shared_ptr<MCtlEventList> holder_;
    std::vector<com::Variant> values_;
    std::vector<int> sources_;
    std::vector<int> byref_;
    int used_ = 0;
};

// The toolbox picture of a class as an image reference: "R," and the
// class's registry value with the blanks after its last comma removed;
// empty when the class names none.
std::string GetToolboxBitmapSource(std::string_view clsid_text);

}  // namespace zvk::mw
