// The custom storage: a storage file read whole when it opens, kept in
// memory, and written back whole after each change while its lock holds.
#include "shell/custom_storage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/host.h"

namespace zvk {

namespace {

constexpr char kMagic[8] = {'Z', 'V', 'K', 'S', 'T', 'G', '1', 0};
constexpr std::uint8_t kStream = 1, kStorage = 2;
constexpr int kNotStorage = 11;
constexpr std::uint64_t kMaxFile = 64u << 20;  // a storage file is read whole

struct Element {
    std::uint8_t kind;
    std::string name;
    std::string data;
};

struct Storage {
    bool open = false;
    bool read_only = false;
    std::unique_ptr<File> file;  // none for a storage in memory
    std::vector<Element> elements;
    std::vector<std::string> enumeration;
    std::size_t next = 0;
} storage;

std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(std::uint8_t(v >> (8 * i)));
}

// The elements of a count and its elements at [at, end); false when the
// lengths do not fit or a kind or name is wrong.  A storage's data is
// checked the same way, to a few levels.
bool parse(const std::string& s, std::size_t at, std::size_t end, std::vector<Element>* out, int depth) {
    if (depth > 16 || end - at < 4) return false;
    const std::uint32_t count = get32(s, at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - at < 3) return false;
        Element e;
        e.kind = std::uint8_t(s[at]);
        const std::size_t name_len =
            std::size_t(std::uint8_t(s[at + 1])) | std::size_t(std::uint8_t(s[at + 2])) << 8;
        at += 3;
        if ((e.kind != kStream && e.kind != kStorage) || name_len == 0 || name_len > 255 ||
            end - at < name_len + 4)
            return false;
        e.name = s.substr(at, name_len);
        at += name_len;
        const std::uint32_t len = get32(s, at);
        at += 4;
        if (end - at < len) return false;
        if (e.kind == kStorage && !parse(s, at, at + len, nullptr, depth + 1)) return false;
        if (out) {
            e.data = s.substr(at, len);
            out->push_back(std::move(e));
        }
        at += len;
    }
    return at == end;
}

std::string image_of(const std::vector<Element>& elements, bool with_magic) {
    std::string s;
    if (with_magic) s.assign(kMagic, sizeof kMagic);
    put32(s, std::uint32_t(elements.size()));
    for (const Element& e : elements) {
        s += char(e.kind);
        s += char(std::uint8_t(e.name.size()));
        s += char(std::uint8_t(e.name.size() >> 8));
        s += e.name;
        put32(s, std::uint32_t(e.data.size()));
        s += e.data;
    }
    return s;
}

// Reads a whole storage file: 0 and its elements, or the failure.
int read_image(File& f, std::vector<Element>* out) {
    std::uint64_t size = 0;
    if (file_status st = f.size(&size); !st.ok()) return int(st.error);
    if (size > kMaxFile || size < sizeof kMagic + 4) return kNotStorage;
    std::string s(std::size_t(size), '\0');
    std::uint32_t done = 0;
    if (file_status st = f.read_at(0, s.data(), std::uint32_t(size), &done); !st.ok()) return int(st.error);
    if (done != size || std::memcmp(s.data(), kMagic, sizeof kMagic) != 0) return kNotStorage;
    return parse(s, sizeof kMagic, s.size(), out, 0) ? 0 : kNotStorage;
}

bool write_image(File& f, const std::vector<Element>& elements) {
    const std::string s = image_of(elements, true);
    if (s.size() > kMaxFile) return false;
    return f.truncate(0).ok() && f.write_at(0, s.data(), std::uint32_t(s.size())).ok() && f.sync().ok();
}

Element* find(std::string_view name) {
    for (Element& e : storage.elements)
        if (e.name == name) return &e;
    return nullptr;
}

// Opens a file for a storage with its lock: null and the failure in *error.
std::unique_ptr<File> open_file(const std::string& path, bool read_only, std::uint32_t disposition,
                                int* error) {
    file_status st;
    const std::uint32_t access = read_only ? HOST_GENERIC_READ : HOST_GENERIC_READ | HOST_GENERIC_WRITE;
    const std::uint32_t share = read_only ? std::uint32_t(HOST_SHARE_READ) : 0u;
    std::unique_ptr<File> f =
        host_file_system().open(path.c_str(), access, share, disposition, HOST_ATTR_NORMAL, &st);
    if (!f) {
        *error = st.error ? int(st.error) : 1;
        return nullptr;
    }
    if (file_status l = f->lock(read_only ? file_lock::shared : file_lock::exclusive); !l.ok()) {
        (void)f->close();
        *error = int(l.error);
        return nullptr;
    }
    return f;
}

}  // namespace

void custom_storage_close() {
    if (storage.file) (void)storage.file->close();
    storage = Storage{};
}

int custom_storage_create(std::string_view file) {
    custom_storage_close();
    if (file.empty()) {
        storage.open = true;
        return 0;
    }
    int error = 0;
    std::unique_ptr<File> f = open_file(std::string(file), false, HOST_CREATE_ALWAYS, &error);
    if (!f) return error;
    if (!write_image(*f, {})) {
        (void)f->close();
        return 1;
    }
    storage.file = std::move(f);
    storage.open = true;
    return 0;
}

int custom_storage_open(std::string_view file, bool read_only) {
    custom_storage_close();
    if (file.empty()) {
        storage.open = true;
        storage.read_only = read_only;
        return 0;
    }
    int error = 0;
    std::unique_ptr<File> f = open_file(std::string(file), read_only, HOST_OPEN_EXISTING, &error);
    if (!f) return error;
    std::vector<Element> elements;
    if (int r = read_image(*f, &elements); r != 0) {
        (void)f->close();
        return r;
    }
    storage.file = std::move(f);
    storage.elements = std::move(elements);
    storage.read_only = read_only;
    storage.open = true;
    return 0;
}

int custom_storage_delete(std::string_view element) {
    if (!storage.open || storage.read_only || find(element) == nullptr) return 1;
    std::vector<Element> after = storage.elements;
    after.erase(
        std::remove_if(after.begin(), after.end(), [&](const Element& e) { return e.name == element; }),
        after.end());
    if (storage.file && !write_image(*storage.file, after)) return 1;
    storage.elements = std::move(after);
    return 0;
}

int custom_storage_is_stream(std::string_view element) {
    const Element* e = storage.open ? find(element) : nullptr;
    return e != nullptr && e->kind == kStream ? 0 : 1;
}

int custom_storage_copy_to(std::string_view element, std::string_view file, std::string_view new_name) {
    const Element* e = storage.open ? find(element) : nullptr;
    if (e == nullptr || file.empty() || new_name.empty() || new_name.size() > 255) return 1;
    int error = 0;
    std::unique_ptr<File> f = open_file(std::string(file), false, HOST_OPEN_ALWAYS, &error);
    if (!f) return 1;
    std::uint64_t size = 0;
    std::vector<Element> target;
    const bool fresh = f->size(&size).ok() && size == 0;
    if (!fresh && read_image(*f, &target) != 0) {
        (void)f->close();  // another kind of file is left as it is
        return 1;
    }
    Element copy{e->kind, std::string(new_name), e->data};
    target.erase(
        std::remove_if(target.begin(), target.end(), [&](const Element& t) { return t.name == new_name; }),
        target.end());
    target.push_back(std::move(copy));
    const bool ok = write_image(*f, target);
    (void)f->close();
    return ok ? 0 : 1;
}

int custom_storage_enum_start() {
    if (!storage.open) return 0;
    storage.enumeration.clear();
    for (const Element& e : storage.elements) storage.enumeration.push_back(e.name);
    storage.next = 0;
    return -1;
}

std::string custom_storage_enum_next() {
    if (storage.next >= storage.enumeration.size()) return {};
    return storage.enumeration[storage.next++];
}

std::string custom_storage_image(const std::string* names, const std::string* bytes, int count) {
    std::vector<Element> elements;
    for (int i = 0; i < count; ++i) elements.push_back({kStream, names[i], bytes[i]});
    return image_of(elements, true);
}

}  // namespace zvk
