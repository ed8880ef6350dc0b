// The data-dictionary objects' way into M: one operation per question, each
// a call (or a few) of an entry point of the routine %ddIFf, run in the
// current job under the session's UCI and volume.  Handles are texts the
// routine gives and gets back unchanged.  Every failed call throws
// CallError; its M error text stays in the layer's exception record.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/dd_errors.h"

namespace zvk::dd {

using Texts = std::vector<std::u16string>;

// The scodes of a failed M call: an M error gives kScodeMError plus its
// class times 256 plus its code; output that filled device 64 kScodeOutput.
inline constexpr uint32_t kScodeMError = 0x80040400;
inline constexpr uint32_t kScodeOutput = 0x80040325;

class CallLayer {
  public:
    explicit CallLayer(uint16_t ucivol) : ucivol_(ucivol) {}
    ~CallLayer();
    CallLayer(const CallLayer&) = delete;
    CallLayer& operator=(const CallLayer&) = delete;
    uint32_t add_ref() { return ++refs_; }
    uint32_t release();

    uint16_t ucivol() const { return ucivol_; }
    // Milliseconds spent in M, failed calls included (wraps at 2^32).
    uint32_t time_in_m() const { return time_ms_; }
    // The record of the last failed call (all zero before one).
    const com::ExcepInfo& exception() const { return excep_; }

    // The routine's entry label^%ddIFf with text arguments; an answer when
    // want (the entry runs as a function), else none.
    std::optional<std::u16string> call(std::string_view label,
                                       std::initializer_list<std::u16string_view> args, bool want);

    int32_t serial();
    void database_names(Texts& out);
    void table_names(std::u16string_view db, Texts& out);
    struct TableHandles {
        std::u16string field;
        std::optional<std::u16string> data, key;  // none for a typed table
    };
    TableHandles table_handles(std::u16string_view db, std::u16string_view table);
    std::u16string record_handle(std::u16string_view data, std::u16string_view key);
    std::u16string sub_data_handle(std::u16string_view record, std::u16string_view name);
    std::u16string sub_key_handle(std::u16string_view keyh, std::u16string_view key,
                                  std::u16string_view name);
    int32_t field_count(std::u16string_view field);
    void fields(std::u16string_view field, int32_t n, Texts& names, Texts& descriptions, Texts& types,
                Texts& infos);
    int32_t subtable_count(std::u16string_view field);
    void subtables(std::u16string_view field, int32_t n, Texts& refs, Texts& names, Texts& descriptions);
    int32_t key_count(std::u16string_view field);
    void keys(std::u16string_view field, int32_t n, Texts& names, Texts& exprs);
    std::u16string ref_key_name(std::u16string_view field, std::u16string_view selector);
    // Whether the store holds no record (IsEmpty answers "1").
    bool is_empty(std::u16string_view data);
    bool exists(std::u16string_view data, std::u16string_view key);
    std::u16string first_key(std::u16string_view data);
    std::u16string last_key(std::u16string_view data);
    std::u16string next_key(std::u16string_view data, std::u16string_view key);
    std::u16string prev_key(std::u16string_view data, std::u16string_view key);
    // The first primary key whose secondary key kn has the value: false
    // (and *primary untouched) when there is none.
    bool first_with_value(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                          std::u16string* primary);
    std::u16string first_by_key(std::u16string_view keyh, std::u16string_view kn);
    std::u16string last_by_key(std::u16string_view keyh, std::u16string_view kn);
    std::u16string next_by_key(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                               std::u16string_view primary);
    std::u16string prev_by_key(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                               std::u16string_view primary);
    // The next (previous) secondary value after (before) value; *primary
    // the first (last) record with it, or empty.
    std::u16string after_value(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                               std::u16string* primary);
    std::u16string before_value(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                                std::u16string* primary);
    std::u16string record_key_value(std::u16string_view field, std::u16string_view record,
                                    std::u16string_view kn);
    std::u16string field_value(std::u16string_view record, std::u16string_view name);
    void entries(std::u16string_view record, std::u16string_view name, Texts& out);
    void put_value(std::u16string_view update, std::u16string_view name, std::u16string_view value);
    void put_entries(std::u16string_view update, std::u16string_view name, const Texts& entries);
    std::u16string update_handle(std::u16string_view key);
    std::u16string update_new(std::u16string_view field, std::u16string_view data, std::u16string_view keyh,
                              std::u16string_view update);
    void update_old(std::u16string_view field, std::u16string_view data, std::u16string_view keyh,
                    std::u16string_view update);
    std::u16string delete_record(std::u16string_view field, std::u16string_view record,
                                 std::u16string_view keyh);

  private:
    std::u16string ask(std::string_view label, std::initializer_list<std::u16string_view> args) {
        return *call(label, args, true);
    }
    int32_t number(std::string_view label, std::initializer_list<std::u16string_view> args);

    uint32_t refs_ = 0;
    com::ExcepInfo excep_;
    uint16_t ucivol_;
    uint32_t time_ms_ = 0;
};

// Reads a number as M does: an optional sign and the leading digits; a
// text that does not begin with one gives 0.
int32_t leading_number(std::u16string_view text);

// Runs one entry of the routine: the M engine, unless a stand-in is put
// here (tests).  Fills the answer when want; on failure fills the
// exception record and returns DISP_E_EXCEPTION, or returns another failure.
using EntryRunner = com::HRESULT (*)(std::string_view label, std::initializer_list<std::u16string_view> args,
                                     bool want, std::u16string* answer, com::ExcepInfo* excep);
extern EntryRunner entry_runner;

}  // namespace zvk::dd
