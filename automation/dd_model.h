// The data-dictionary object model: manager, sessions (one per UCI and
// volume), databases, tables with their fields, keys and subtables, and
// record sets with their record buffers.  Every object answers through its
// interface's member table; refusals carry the error numbers of
// dd_errors.h.  All of it runs on the engine's thread.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/dd_call.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"

namespace zvk::dd {

using com::Guid;
using com::guid;
using com::HRESULT;
using com::Ref;

inline constexpr HRESULT DISP_E_UNKNOWNLCID = com::hr(0x8002000C);

inline constexpr Guid kIidManager = guid("{95F4CD61-574C-2070-7990-9388F49AADC8}");
inline constexpr Guid kIidSession = guid("{22E39E60-29E4-9876-067D-8643D33CB40C}");
inline constexpr Guid kIidDatabases = guid("{D383F460-5A19-BB22-3B35-E5F925499EF8}");
inline constexpr Guid kIidDatabase = guid("{9FFC06A1-04E8-9E6E-27DD-E7454F36B887}");
inline constexpr Guid kIidTables = guid("{1D99A120-7AE2-0F5A-BC2B-0805FBB50DE1}");
inline constexpr Guid kIidTable = guid("{1D99A121-7AE2-0F5A-BC2B-0805FBB50DE1}");
inline constexpr Guid kIidFields = guid("{33B6FA40-66BD-2900-D6D9-EF63F5EB0B8D}");
inline constexpr Guid kIidField = guid("{33B6FA41-66BD-2900-D6D9-EF63F5EB0B8D}");
inline constexpr Guid kIidSubtables = guid("{C137C240-0C86-A95F-0C3D-68636B794736}");
inline constexpr Guid kIidSubtable = guid("{00EB3D40-B09D-E686-809A-767187AFAC24}");
inline constexpr Guid kIidKeys = guid("{33B6FA42-66BD-2900-D6D9-EF63F5EB0B8D}");
inline constexpr Guid kIidKey = guid("{33B6FA43-66BD-2900-D6D9-EF63F5EB0B8D}");
inline constexpr Guid kIidRecordSet = guid("{B2635520-6937-8C50-C1D1-40B99C277D67}");

// DISPIDs of the interfaces' own members count from here.
inline constexpr com::DispId kFirstId = 0x60020000;

// ---- the base every object of the model shares ---------------------------------

// Answers IUnknown, IDispatch and its own interface with itself, and
// ISupportErrorInfo; type information and names from its member table;
// Invoke clears the thread's error information first and turns a
// DISP_E_EXCEPTION into the scode of the last error number reported.
class DdObject : public com::Dispatch, public com::SupportErrorInfo, public com::MemberHandler {
  public:
    explicit DdObject(const com::ClassInfo& cls);
    DdObject(const DdObject&) = delete;
    DdObject& operator=(const DdObject&) = delete;

    HRESULT query_interface(const Guid& iid, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;
    HRESULT get_type_info_count(uint32_t* out) override;
    HRESULT get_type_info(uint32_t index, uint32_t lcid, com::TypeInfo** out) override;
    HRESULT get_ids_of_names(const Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             com::DispId* out) override;
    HRESULT invoke(com::DispId id, const Guid& riid, uint32_t lcid, uint16_t flags, com::DispParams* params,
                   com::Variant* result, com::ExcepInfo* excep, uint32_t* arg_err) override;
    HRESULT interface_supports_error_info(const Guid& iid) override;

    const Guid& iid() const { return cls_.iid; }
    uint32_t refs() const { return refs_; }
    // Reports error n for this object's interface (or another one).
    HRESULT fail(uint16_t n) { return report_error(n, cls_.iid); }
    HRESULT fail(uint16_t n, const Guid& iid) { return report_error(n, iid); }
    // Puts this object into a result as VT_DISPATCH, with a reference.
    void to_result(com::Variant* out);

  protected:
    virtual ~DdObject();

  private:
    const com::ClassInfo& cls_;
    uint32_t refs_ = 0;
};

// The objects of the model alive now (enumerators not counted).
int32_t object_count();

// The text of a failed M call as the error information's detail would
// carry it (what 3002 is reported with).
inline constexpr size_t kErrorTextCapacity = 1024;

class Session;
class Database;
class Table;
class RecordSet;

// ---- items and collections -------------------------------------------------

class Field final : public DdObject {
  public:
    Field(std::u16string name, int32_t index, std::u16string description, std::u16string type,
          std::u16string info);
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    const std::u16string& name() const { return name_; }
    const std::u16string& type_info() const { return info_; }

  private:
    std::u16string name_;
    int32_t index_;
    std::u16string description_, type_, info_;
};

class Key final : public DdObject {
  public:
    Key(std::u16string name, int32_t index, std::u16string expr);
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    const std::u16string& name() const { return name_; }

  private:
    std::u16string name_;
    int32_t index_;
    std::u16string expr_;
};

class Subtable final : public DdObject {
  public:
    Subtable(Session* session, std::u16string name, int32_t index, std::u16string description,
             std::u16string table_ref);
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    const std::u16string& name() const { return name_; }
    const std::u16string& table_ref() const { return ref_; }

  private:
    Session* session_;  // lives as long as the manager
    std::u16string name_;
    int32_t index_;
    std::u16string description_, ref_;
};

// What every collection does with its items: Count, Item and _NewEnum.
class CollectionBase : public DdObject {
  public:
    CollectionBase(const com::ClassInfo& cls, uint16_t index_error, uint16_t name_error)
        : DdObject(cls), index_error_(index_error), name_error_(name_error) {}
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    int32_t count() const { return int32_t(items_.size()); }
    DdObject* at(size_t i) const { return items_[i].get(); }
    // The 0-based position of the first item with the name, or -1.
    int32_t index_of(std::u16string_view name) const;

  protected:
    virtual std::u16string item_name(size_t i) const = 0;
    std::vector<Ref<DdObject>> items_;

  private:
    uint16_t index_error_, name_error_;
};

class Fields final : public CollectionBase {
  public:
    Fields();
    HRESULT build(CallLayer& layer, std::u16string_view field_handle);
    Field* field(size_t i) const { return static_cast<Field*>(at(i)); }

  protected:
    std::u16string item_name(size_t i) const override { return field(i)->name(); }
};

class Keys final : public CollectionBase {
  public:
    Keys();
    HRESULT build(CallLayer& layer, std::u16string_view field_handle);
    Key* key(size_t i) const { return static_cast<Key*>(at(i)); }

  protected:
    std::u16string item_name(size_t i) const override { return key(i)->name(); }
};

class Subtables final : public CollectionBase {
  public:
    Subtables();
    HRESULT build(Session* session, CallLayer& layer, std::u16string_view field_handle, int32_t count);
    Subtable* subtable(size_t i) const { return static_cast<Subtable*>(at(i)); }

  protected:
    std::u16string item_name(size_t i) const override { return subtable(i)->name(); }
};

class Tables final : public CollectionBase {
  public:
    explicit Tables(Ref<CallLayer> layer);
    HRESULT build(Database& db, Session* session);
    HRESULT refresh();
    Table* find(std::u16string_view name) const;
    Table* table(size_t i) const;

  protected:
    std::u16string item_name(size_t i) const override;

  private:
    Ref<CallLayer> layer_;
};

class Databases final : public CollectionBase {
  public:
    explicit Databases(Ref<CallLayer> layer);
    HRESULT build(Session* session);
    HRESULT refresh();
    Database* find(std::u16string_view name) const;
    Database* database(size_t i) const;

  protected:
    std::u16string item_name(size_t i) const override;

  private:
    Ref<CallLayer> layer_;
    int32_t serial_ = 0;
};

// ---- database and table ------------------------------------------------------

class Database final : public DdObject {
  public:
    Database(Ref<CallLayer> layer, Session* session, std::u16string name);
    HRESULT init();
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    const std::u16string& name() const { return name_; }
    CallLayer& layer() { return *layer_; }
    Tables* tables() const { return tables_.get(); }
    // TBNScn: false (error 3002 reported) when M fails.
    HRESULT table_names(Texts& out);

  private:
    Ref<CallLayer> layer_;
    Session* session_;
    std::u16string name_;
    Ref<Tables> tables_;
};

class Table final : public DdObject {
  public:
    Table(Ref<CallLayer> layer, Session* session, std::u16string name);
    HRESULT init(std::u16string_view database);
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    HRESULT refresh_subtables();
    // A table reference "DB.TB" of this table's session, or null.
    Table* resolve(std::u16string_view ref) const;

    const std::u16string& name() const { return name_; }
    const std::u16string& field_handle() const { return field_handle_; }
    const std::optional<std::u16string>& data_handle() const { return data_handle_; }
    const std::optional<std::u16string>& key_handle() const { return key_handle_; }
    Fields& fields() const { return *fields_; }
    Keys& keys() const { return *keys_; }
    Subtables* subtables() const { return subtables_.get(); }
    CallLayer& layer() const { return *layer_; }

  private:
    Ref<CallLayer> layer_;
    Session* session_;  // lives as long as the manager
    std::u16string name_, field_handle_;
    std::optional<std::u16string> data_handle_, key_handle_;
    Ref<Fields> fields_;
    Ref<Subtables> subtables_;
    Ref<Keys> keys_;
};

// ---- manager and session ------------------------------------------------------

class Session final : public DdObject {
  public:
    Session();
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    HRESULT attach(uint16_t ucivol);
    HRESULT ensure_databases();
    Table* resolve_table(std::u16string_view ref) const;
    CallLayer* layer() const { return layer_.get(); }

  private:
    Ref<CallLayer> layer_;
    Ref<Databases> databases_;
};

class Manager final : public DdObject {
  public:
    Manager();
    ~Manager() override;
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    // The session of a UCI/volume word, made on first use (one reference
    // for the caller).
    HRESULT session(uint16_t ucivol, Session** out);
    size_t sessions() const { return sessions_.size(); }
    // Lets go of every session (tests; the program's end).
    void forget_sessions() { sessions_.clear(); }

  private:
    std::map<uint16_t, Ref<Session>> sessions_;
};

// The one manager, and its dispatch interface with a reference for the
// caller (the system object's "mao").
Manager& manager();
com::Dispatch* manager_dispatch();

// The UCI/volume word of a UCI and a volume-group name (three letters
// each, any case): group index * 32 + UCI number, or 0 when no mounted
// group has that name or it has no such UCI.
uint16_t uci_word(std::u16string_view uci, std::u16string_view volume);

// ---- record buffer -------------------------------------------------------------

// The n-th piece (from 1) of text split at delim; n below 2 gives the
// first; a piece past the last delimiter is empty.
std::u16string piece(std::u16string_view text, std::u16string_view delim, int n);

class ValueCheck {
  public:
    virtual ~ValueCheck() = default;
    // 0 accepted, else the error number.
    virtual uint16_t check(CallLayer& layer, std::u16string_view value) = 0;
};

class FieldValue {
  public:
    FieldValue(std::u16string name, std::unique_ptr<ValueCheck> check)
        : name_(std::move(name)), check_(std::move(check)) {}
    virtual ~FieldValue() = default;
    // A refusal returns DISP_E_EXCEPTION with its number in *code; entry
    // -1 is the field as a whole, others count from 0.  Load and Write
    // throw CallError when M fails.
    virtual HRESULT get(std::u16string* out, uint16_t* code, int32_t entry) = 0;
    virtual HRESULT put(std::u16string_view value, CallLayer& layer, uint16_t* code, int32_t entry) = 0;
    virtual HRESULT count(int32_t* out, uint16_t* code) = 0;
    virtual void load(CallLayer& layer, std::u16string_view record) = 0;
    virtual void clear() = 0;
    virtual void write(CallLayer& layer, std::u16string_view update) = 0;
    virtual HRESULT clear_entries(uint16_t* code) = 0;
    virtual HRESULT delete_entry(int32_t entry, uint16_t* code) = 0;
    const std::u16string& name() const { return name_; }

  protected:
    uint16_t check(CallLayer& layer, std::u16string_view v) { return check_ ? check_->check(layer, v) : 0; }
    std::u16string name_;
    std::unique_ptr<ValueCheck> check_;
};

class RecordBuffer {
  public:
    // One value per field of the collection; reference checks ask M for
    // their table's handles here (CallError when that fails).
    RecordBuffer(CallLayer& layer, const Fields& fields);
    size_t size() const { return values_.size(); }
    FieldValue& at(size_t i) { return *values_[i]; }
    void load(CallLayer& layer, std::u16string_view record);
    void clear();
    void write_old(CallLayer& layer, std::u16string_view field, std::u16string_view data,
                   std::u16string_view keyh, std::u16string_view key);
    std::u16string write_new(CallLayer& layer, std::u16string_view field, std::u16string_view data,
                             std::u16string_view keyh);

  private:
    std::vector<std::unique_ptr<FieldValue>> values_;
};

// ---- record set ------------------------------------------------------------------

class RecordSet final : public DdObject {
  public:
    enum Position : int32_t { kEmpty = 0, kBeforeFirst = 1, kAfterLast = 2, kOnRecord = 3 };
    enum Mode : int32_t { kNone = 0, kEditing = 1, kAdding = 2 };

    RecordSet(Ref<CallLayer> layer, Table* table, RecordSet* parent, std::optional<std::u16string> sub_name);
    ~RecordSet() override;
    HRESULT init();
    HRESULT set_handles(const std::optional<std::u16string>& data, const std::optional<std::u16string>& key);
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo*) override;
    Position position() const { return position_; }
    Mode mode() const { return mode_; }

  private:
    HRESULT fail_m();
    HRESULT set_position(const std::u16string& key, Position if_empty);
    void detach_children();
    HRESULT refresh_children();
    bool updating() const;
    // The key index named by an optional VARIANT: E_INVALIDARG or 3022.
    HRESULT key_index(com::CallArgs& args, uint32_t i, int32_t* out);
    HRESULT move(int which, com::CallArgs& args);
    HRESULT move_beside(bool after, com::CallArgs& args);
    HRESULT move_to(com::CallArgs& args, com::Variant* result, bool only_ask);
    HRESULT field_access(int member, bool put, com::CallArgs& args, com::Variant* result);
    HRESULT edit();
    HRESULT add_new();
    HRESULT update();
    HRESULT cancel();
    HRESULT erase();
    HRESULT open_child(com::CallArgs& args, com::Variant* result);

    Ref<CallLayer> layer_;
    Ref<Table> table_;
    RecordSet* parent_;
    std::optional<std::u16string> sub_name_;
    std::vector<RecordSet*> children_;
    std::u16string field_handle_;
    std::optional<std::u16string> data_handle_, key_handle_;
    Position position_ = kEmpty;
    std::optional<std::u16string> current_key_, record_handle_;
    Mode mode_ = kNone;
    std::unique_ptr<RecordBuffer> buffer_;
    Texts key_values_;
};

}  // namespace zvk::dd
