// The custom storage: the open compound file, its enumeration and the
// byte array of the one in memory, with the operations M code reaches
// through the package MWAPI.
#include "shell/custom_storage.h"

#include <cstring>

#include "platform/host_codepage.h"

namespace zvk {

namespace {

using namespace com;

constexpr uint32_t kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012
constexpr uint32_t kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;                  // 0x12
constexpr uint32_t kReadMode = STGM_SHARE_DENY_WRITE | STGM_READ;                      // 0x20
constexpr uint32_t kElementRead = STGM_SHARE_EXCLUSIVE | STGM_READ;                    // 0x10
constexpr size_t kHead = 20;

// The state lives as long as the process and is never destroyed: every
// change was written when it was made, and the host closes the file and
// its locks when the process ends.
struct State {
    Ref<Storage> storage;
    Ref<EnumStatStg> enumeration;
    // Close leaves this one alone; Create with the empty name fills it once, and it is the only
    // member that outlasts a closed storage.
    Ref<LockBytes> memory;
};

State& state() {
    static State* s = new State;
    return *s;
}

// One byte becomes one UTF-16 unit. The cast matters for bytes from 0x80 up, which a signed char
// would pass on as negative numbers.
std::u16string wide(std::string_view ansi) {
    std::u16string out;
    for (char c : ansi) out += host_ansi_char(static_cast<uint8_t>(c));
    return out;
}

std::string ansi(const std::u16string& w) {
    std::string out;
    for (char16_t c : w) out += static_cast<char>(host_ansi_byte(c));
    return out;
}

// The result of opening decides two cases: STG_E_FILENOTFOUND answers 2 from Open but the HRESULT
// itself from Create, and STG_E_FILEALREADYEXISTS likewise 3 or itself. A failing HRESULT is
// negative as an int, so it cannot be taken for one of the small numbers.
int error_number(HRESULT h, bool opening) {
    if (succeeded(h)) return 0;
    switch (h) {
    case STG_E_INVALIDNAME: return 1;
    case STG_E_FILENOTFOUND: return opening ? 2 : h;
    case STG_E_FILEALREADYEXISTS: return opening ? 3 : h;
    case STG_E_ACCESSDENIED: return 10;
    case STG_E_TOOMANYOPENFILES:
    case STG_E_INSUFFICIENTMEMORY: return 11;
    default: return h;
    }
}

int open_with(std::string_view name, uint32_t mode) {
    // What is open goes first, because a file still held exclusively here would refuse to be
    // opened again under the same name.
    MCustomStorage::Close();
    State& s = state();
    HRESULT h;
    if (name.empty()) {
        // The missing memory is put through the same table as a missing file, which turns it into
        // 2.
        if (!s.memory) return error_number(STG_E_FILENOTFOUND, true);
        h = storage_open_on(s.memory.get(), mode, s.storage.put());
    } else {
        h = storage_open_file(std::string(name), mode, s.storage.put());
    }
    return error_number(h, true);
}

// The head of a saved state: class identifier and storage flag.
void read_head(const uint8_t* p, Guid* clsid, uint32_t* flag) {
    Guid g;
    // Put together by shifts, so the result does not depend on the host's byte order: 78 56 34 12
    // gives 0x12345678. The last eight bytes have no order to change and are copied. Either result
    // pointer may be null.
    g.data1 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    g.data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
    g.data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
    std::memcpy(g.data4, p + 8, 8);
    if (clsid) *clsid = g;
    if (flag) *flag = uint32_t(p[16]) | uint32_t(p[17]) << 8 | uint32_t(p[18]) << 16 | uint32_t(p[19]) << 24;
}

}  // namespace

int MCustomStorage::Create(std::string_view name) {
    Close();
    State& s = state();
    HRESULT h;
    if (name.empty()) {
        if (!s.memory) s.memory = lock_bytes_on_memory();
        h = storage_create_on(s.memory.get(), kCreateMode, s.storage.put());
    } else {
        h = storage_create_file(std::string(name), kCreateMode, s.storage.put());
    }
    return error_number(h, false);
}

int MCustomStorage::Open(std::string_view name) { return open_with(name, kOpenMode); }

int MCustomStorage::OpenRead(std::string_view name) { return open_with(name, kReadMode); }

void MCustomStorage::Close() {
    State& s = state();
    // The enumeration was made by the storage, so it is released before it.
    s.enumeration.reset();
    s.storage.reset();
}

int MCustomStorage::DeleteElement(std::string_view name) {
    State& s = state();
    if (!s.storage) return 1;
    return succeeded(s.storage->destroy_element(wide(name).c_str())) ? 0 : 1;
}

int MCustomStorage::IsStream(std::string_view name) {
    State& s = state();
    if (!s.storage) return 1;
    Ref<Stream> stream;
    // Opening is the whole test; the stream is released again on return.
    return succeeded(s.storage->open_stream(wide(name).c_str(), kElementRead, stream.put())) ? 0 : 1;
}

int MCustomStorage::CopyElement(std::string_view element, std::string_view file, std::string_view new_name) {
    State& s = state();
    if (!s.storage) return 1;
    Ref<Storage> target;
    if (failed(storage_open_file(std::string(file), kOpenMode, target.put()))) return 1;
    // STGMOVE_COPY leaves the source element in place; without it the element would be moved out
    // of the open storage.
    HRESULT h =
        s.storage->move_element_to(wide(element).c_str(), target.get(), wide(new_name).c_str(), STGMOVE_COPY);
    return succeeded(h) ? 0 : 1;
}

int MCustomStorage::Enum() {
    State& s = state();
    // Dropped before the check, so that with no storage open NextName answers the empty text
    // instead of going on with an older list.
    s.enumeration.reset();
    if (!s.storage) return 0;
    return succeeded(s.storage->enum_elements(s.enumeration.put())) ? -1 : 0;
}

std::string MCustomStorage::NextName() {
    State& s = state();
    if (!s.enumeration) return {};
    StatStg st;
    uint32_t fetched = 0;
    // The end of the list is reported as S_FALSE, which counts as success, so the result is
    // compared with S_OK itself.
    if (s.enumeration->next(1, &st, &fetched) != S_OK || fetched != 1) return {};
    return ansi(st.name);
}

Ref<Storage> MCustomStorage::GetStorage() { return state().storage; }

Ref<Stream> MCustomStorage::StateFromResource(std::span<const uint8_t> data, Guid* clsid,
                                              uint32_t* storage_flag) {
    // A head with nothing after it is refused too: 20 bytes give none, 21 give a stream of one
    // byte.
    if (data.size() <= kHead) return nullptr;
    read_head(data.data(), clsid, storage_flag);
    return stream_on_memory(data.subspan(kHead), true);
}

Ref<Stream> MCustomStorage::LoadControlState(std::string_view name, bool look_in_resources, Guid* clsid,
                                             uint32_t* storage_flag) {
    // No resource library holds "MCUSTOM0" resources on this system (see
    // the header): the resources answer nothing, and the storage is asked.
    (void)look_in_resources;
    State& s = state();
    if (!s.storage) return nullptr;
    Ref<Stream> stream;
    if (failed(s.storage->open_stream(wide(name).c_str(), kElementRead, stream.put()))) return nullptr;
    uint8_t head[kHead];
    uint32_t got = 0;
    // A read near the end can succeed with fewer bytes, hence the check of the count. Reading the
    // head also moves the stream to offset 20, where the caller expects the control's data.
    if (failed(stream->read(head, sizeof head, &got)) || got != sizeof head) return nullptr;
    read_head(head, clsid, storage_flag);
    return stream;
}

}  // namespace zvk
