// Byte arrays over memory and host files, memory streams, and storages
// and streams served from a compound file's tree kept in memory: a change
// is written back whole to the byte array (compound_file.cpp makes the
// bytes), at once for changes of the tree and when a written stream
// commits or is released.  A root opened with STGM_TRANSACTED writes only
// when it commits.
#include "platform/com/storage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/com/compound_file.h"
#include "platform/file.h"
#include "platform/host.h"

namespace zvk::com {

using cfb::Node;

namespace {

// The access mode is a number in the low two bits, not a set of flags: read, write and read-write
// take three of the four values, and check_access refuses the fourth.
constexpr uint32_t kAccessMask = 0x3;
constexpr uint32_t kShareMask = 0x70;

// Tests for "not read-only" and, below, "not write-only", so read-write passes both without a case
// of its own.
bool can_write(uint32_t mode) { return (mode & kAccessMask) != STGM_READ; }
bool can_read(uint32_t mode) { return (mode & kAccessMask) != STGM_WRITE; }

HRESULT check_access(uint32_t mode) { return (mode & kAccessMask) == kAccessMask ? STG_E_INVALIDFLAG : S_OK; }

// An element name: 1 to 31 units without the four separators.
HRESULT element_name(const char16_t* name, std::u16string* out) {
    if (name == nullptr) return STG_E_INVALIDPOINTER;
    std::u16string n;
    for (const char16_t* p = name; *p; ++p) {
        if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!') return STG_E_INVALIDNAME;
        // Tested before the unit is added: the 31st goes in while n holds 30, and a 32nd finds 31
        // and fails. out is left untouched on failure.
        if (n.size() == 31) return STG_E_INVALIDNAME;
        n += *p;
    }
    if (n.empty()) return STG_E_INVALIDNAME;
    *out = std::move(n);
    return S_OK;
}

std::u16string widen(const std::string& s) {
    std::u16string out;
    // One unit per byte, with no decoding. The unsigned type matters: byte 0xE9 becomes U+00E9,
    // where a signed char would be extended to 0xFFE9.
    for (unsigned char c : s) out += char16_t(c);
    return out;
}

// Marks an element and everything inside it destroyed, for objects still
// open on them.
void mark_gone(Node& n) {
    // Open streams and storages share ownership of their node, so it outlives its removal from the
    // tree. This flag is how they find out: their methods then answer STG_E_REVERTED.
    n.alive = false;
    for (auto& c : n.children) mark_gone(*c);
}

// Compares node addresses, not names, so equal names in different storages are not confused.
bool contains(const Node& outer, const Node* inner) {
    if (&outer == inner) return true;
    for (const auto& c : outer.children)
        if (contains(*c, inner)) return true;
    return false;
}

// ---- memory ----------------------------------------------------------------------------

class MemoryLockBytes final : public Object<LockBytes> {
  public:
    explicit MemoryLockBytes(std::span<const uint8_t> initial) : bytes_(initial.begin(), initial.end()) {}

    HRESULT read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* read) override {
        uint32_t n = 0;
        // Reading at or past the end is no error: it gives S_OK with a count of 0, and a read
        // across the end is cut short. With 10 bytes, asking for 8 at offset 6 yields 4.
        if (offset < bytes_.size())
            n = static_cast<uint32_t>(std::min<uint64_t>(len, bytes_.size() - offset));
        if (n) std::memcpy(buf, bytes_.data() + offset, n);
        if (read) *read = n;
        return S_OK;
    }
    HRESULT write_at(uint64_t offset, const void* buf, uint32_t len, uint32_t* written) override try {
        if (written) *written = 0;
        // A write past the end grows the array, and resize fills the gap with zeros. Writing 2
        // bytes at offset 8 of a 5-byte array gives 10 bytes, with 5 to 7 zero.
        if (offset + len > bytes_.size()) bytes_.resize(size_t(offset + len));
        if (len) std::memcpy(bytes_.data() + offset, buf, len);
        if (written) *written = len;
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Running out of memory is this array's form of a full disk; exceptions are turned into
        // result codes at the interface.
        return STG_E_MEDIUMFULL;
    }
    HRESULT flush() override { return S_OK; }
    HRESULT set_size(uint64_t size) override try {
        bytes_.resize(size_t(size));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    HRESULT stat(StatStg* out, uint32_t) override {
        *out = StatStg{};
        out->type = STGTY_LOCKBYTES;
        out->size = bytes_.size();
        out->mode = STGM_READWRITE;
        return S_OK;
    }

  private:
    std::vector<uint8_t> bytes_;
};

class FileLockBytes final : public Object<LockBytes> {
  public:
    // Takes over the open file, which must not be null: the destructor and the other methods use
    // it unchecked.
    FileLockBytes(std::unique_ptr<File> file, std::string path, uint32_t mode)
        : file_(std::move(file)), path_(std::move(path)), mode_(mode) {}
    ~FileLockBytes() override { (void)file_->close(); }

    HRESULT read_at(uint64_t offset, void* buf, uint32_t len, uint32_t* read) override {
        uint32_t done = 0;
        file_status st = file_->read_at(offset, buf, len, &done);
        // The count is reported also when the read fails, so a caller can see how far it got.
        if (read) *read = done;
        return st.ok() ? S_OK : STG_E_READFAULT;
    }
    HRESULT write_at(uint64_t offset, const void* buf, uint32_t len, uint32_t* written) override {
        if (written) *written = 0;
        // The host file may be open with more access than was asked for, so the mode the caller
        // gave is enforced here.
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        file_status st = file_->write_at(offset, buf, len);
        // A full disk keeps its own code; the other write errors are reported as one general
        // fault.
        if (!st.ok()) return st.error == HERR_DISK_FULL ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        if (written) *written = len;
        return S_OK;
    }
    HRESULT flush() override { return file_->sync().ok() ? S_OK : STG_E_WRITEFAULT; }
    HRESULT set_size(uint64_t size) override {
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        return file_->truncate(size).ok() ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT stat(StatStg* out, uint32_t flag) override {
        *out = StatStg{};
        if (!(flag & STATFLAG_NONAME)) out->name = widen(path_);
        out->type = STGTY_LOCKBYTES;
        out->mode = mode_;
        return file_->size(&out->size).ok() ? S_OK : STG_E_READFAULT;
    }

  private:
    std::unique_ptr<File> file_;
    std::string path_;
    uint32_t mode_;
};

class MemoryStream final : public Object<Stream> {
  public:
    // A fixed stream keeps its initial size as its upper limit: writes inside it succeed, growth
    // is refused.
    MemoryStream(std::span<const uint8_t> initial, bool fixed)
        : bytes_(initial.begin(), initial.end()), fixed_(fixed) {}

    HRESULT read(void* buf, uint32_t len, uint32_t* read) override {
        uint32_t n = 0;
        if (pos_ < bytes_.size()) n = static_cast<uint32_t>(std::min<uint64_t>(len, bytes_.size() - pos_));
        if (n) std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT write(const void* buf, uint32_t len, uint32_t* written) override try {
        if (written) *written = 0;
        const uint64_t end = pos_ + len;
        // The limits are checked before a byte is copied, so a refused write changes neither
        // contents nor position. A fixed stream of 10 bytes at position 8 takes 2 bytes but
        // refuses 3 outright rather than writing part of them.
        if (end > bytes_.size()) {
            if (fixed_ || end > cfb::kMaxStreamSize) return STG_E_MEDIUMFULL;
            bytes_.resize(size_t(end));
        }
        if (len) std::memcpy(bytes_.data() + pos_, buf, len);
        pos_ = end;
        if (written) *written = len;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    HRESULT seek(int64_t move, uint32_t origin, uint64_t* position) override {
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? int64_t(pos_)
                       : origin == STREAM_SEEK_END ? int64_t(bytes_.size())
                                                   : -1;
        // The -1 from the chain above stands for an unknown origin; real bases are not negative.
        if (base < 0) return STG_E_INVALIDFUNCTION;
        // A move to before the start is refused and the position kept: from 5, -5 reaches 0 and -6
        // fails. Moving past the end is allowed; a read there gives 0 bytes, and a later write
        // fills the gap with zeros.
        if (move < 0 && -move > base) return STG_E_INVALIDFUNCTION;
        pos_ = uint64_t(base + move);
        if (position) *position = pos_;
        return S_OK;
    }
    HRESULT set_size(uint64_t size) override try {
        if (fixed_ && size > bytes_.size()) return STG_E_MEDIUMFULL;
        if (size > cfb::kMaxStreamSize) return STG_E_MEDIUMFULL;
        // The position stays where it was, even if the stream now ends before it.
        bytes_.resize(size_t(size));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    HRESULT commit(uint32_t) override { return S_OK; }
    HRESULT stat(StatStg* out, uint32_t) override {
        *out = StatStg{};
        out->type = STGTY_STREAM;
        out->size = bytes_.size();
        out->mode = STGM_READWRITE;
        return S_OK;
    }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t pos_ = 0;
    bool fixed_;
};

// ---- the compound file's objects -------------------------------------------------------

// One open compound file: its byte array and its tree.
struct Docfile {
    // Streams and storages opened from one file share this object through a shared_ptr, so the
    // byte array and tree live until the last of them is released.
    Ref<LockBytes> bytes;
    std::shared_ptr<Node> root;
    uint32_t mode = 0;
    bool transacted = false;
    bool dirty = false;

    ~Docfile() {
        // The last chance to write pending changes, for instance after an earlier save failed. A
        // transacted file skips it, which is how uncommitted changes are dropped. A destructor
        // cannot report the result.
        if (dirty && !transacted) (void)save();
    }
    // Writes the whole tree; the byte array ends where the file does.
    HRESULT save() {
        // A file opened for reading has nothing to write back, which counts as success.
        if (!can_write(mode)) return S_OK;
        std::vector<uint8_t> image;
        // The whole image is built in memory first, so a tree that cannot be written out fails
        // before the byte array is touched.
        HRESULT h = cfb::write_compound_file(*root, &image);
        if (failed(h)) return h;
        for (size_t at = 0; at < image.size();) {
            // Pieces of at most 2^30 bytes keep the length within the 32 bits write_at takes. An
            // image of 2.5 * 2^30 bytes goes out in three calls.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(image.size() - at, 1u << 30));
            uint32_t written = 0;
            h = bytes->write_at(at, image.data() + at, n, &written);
            if (failed(h)) return h;
            at += n;
        }
        // Cuts off what a longer earlier image left behind the new end.
        h = bytes->set_size(image.size());
        if (failed(h)) return h;
        h = bytes->flush();
        // Cleared only when writing, sizing and flushing have all succeeded, so after a failure
        // the next commit or the destructor tries again.
        if (succeeded(h)) dirty = false;
        return h;
    }
    // After a change: written at once unless the file is transacted.
    HRESULT changed() {
        dirty = true;
        // Untransacted, a single change costs a rewrite of the whole file. That is why stream
        // writes only set dirty and leave this call to commit or release.
        return transacted ? S_OK : save();
    }
};

void fill_stat(const Node& n, uint32_t mode, uint32_t flag, StatStg* out) {
    *out = StatStg{};
    if (!(flag & STATFLAG_NONAME)) out->name = n.name;
    out->type = n.type == cfb::kStream ? STGTY_STREAM : STGTY_STORAGE;
    // Storages report size 0; the size of what they contain is not added up.
    out->size = n.type == cfb::kStream ? n.data.size() : 0;
    out->modified = n.modified;
    out->created = n.created;
    out->mode = mode;
    out->clsid = n.clsid;
    out->state_bits = n.state_bits;
}

class CompoundStream final : public Object<Stream> {
  public:
    CompoundStream(std::shared_ptr<Docfile> doc, std::shared_ptr<Node> node, uint32_t mode)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode) {
        // Claims the node: while it is set, opening the element again or replacing it by a
        // creation is refused. CompoundStorage::open and create do the checking before they get
        // here.
        node_->open = true;
    }
    ~CompoundStream() override {
        node_->open = false;
        // Writes what commit has not written yet. A destroyed element is no longer part of the
        // tree, so saving on its behalf would gain nothing.
        if (wrote_ && node_->alive) (void)doc_->changed();
    }

    HRESULT read(void* buf, uint32_t len, uint32_t* read) override {
        if (read) *read = 0;
        // Comes first, as in the other methods: once the element is destroyed, that is the answer
        // whatever the access mode.
        if (!node_->alive) return STG_E_REVERTED;
        if (!can_read(mode_)) return STG_E_ACCESSDENIED;
        const auto& d = node_->data;
        uint32_t n = 0;
        if (pos_ < d.size()) n = static_cast<uint32_t>(std::min<uint64_t>(len, d.size() - pos_));
        if (n) std::memcpy(buf, d.data() + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT write(const void* buf, uint32_t len, uint32_t* written) override try {
        if (written) *written = 0;
        if (!node_->alive) return STG_E_REVERTED;
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        // The size limit is checked on the end position, so a seek far past the end succeeds and
        // it is the write there that is refused.
        const uint64_t end = pos_ + len;
        if (end > cfb::kMaxStreamSize) return STG_E_MEDIUMFULL;
        auto& d = node_->data;
        if (end > d.size()) d.resize(size_t(end));
        if (len) std::memcpy(d.data() + pos_, buf, len);
        pos_ = end;
        // Two flags with different scope: wrote_ makes this stream's commit or release save, dirty
        // tells the whole file that tree and byte array differ.
        wrote_ = true;
        doc_->dirty = true;
        if (written) *written = len;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    HRESULT seek(int64_t move, uint32_t origin, uint64_t* position) override {
        if (!node_->alive) return STG_E_REVERTED;
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? int64_t(pos_)
                       : origin == STREAM_SEEK_END ? int64_t(node_->data.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        if (move < 0 && -move > base) return STG_E_INVALIDFUNCTION;
        // As in the memory stream, a position past the end is kept and the data grows only on a
        // write.
        pos_ = uint64_t(base + move);
        if (position) *position = pos_;
        return S_OK;
    }
    HRESULT set_size(uint64_t size) override try {
        if (!node_->alive) return STG_E_REVERTED;
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        if (size > cfb::kMaxStreamSize) return STG_E_MEDIUMFULL;
        node_->data.resize(size_t(size));
        wrote_ = true;
        doc_->dirty = true;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    HRESULT commit(uint32_t) override {
        if (!node_->alive) return STG_E_REVERTED;
        if (!wrote_) return S_OK;
        // Cleared before saving. Should the save fail, the file's dirty flag stays set and carries
        // the pending change on.
        wrote_ = false;
        return doc_->changed();
    }
    HRESULT stat(StatStg* out, uint32_t flag) override {
        if (!node_->alive) return STG_E_REVERTED;
        fill_stat(*node_, mode_, flag, out);
        return S_OK;
    }

  private:
    std::shared_ptr<Docfile> doc_;
    std::shared_ptr<Node> node_;
    uint32_t mode_;
    uint64_t pos_ = 0;
    bool wrote_ = false;
};

class StatEnum final : public Object<EnumStatStg> {
  public:
    // Holds a snapshot: elements created or destroyed after the enumeration began do not show up
    // in it.
    explicit StatEnum(std::vector<StatStg> items) : items_(std::move(items)) {}
    HRESULT next(uint32_t count, StatStg* out, uint32_t* fetched) override {
        uint32_t n = 0;
        while (n < count && next_ < items_.size()) out[n++] = items_[next_++];
        if (fetched) *fetched = n;
        // S_FALSE means fewer than asked for. With three items, next(2) gives two and S_OK,
        // another next(2) gives one and S_FALSE; fetched tells the two apart.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT skip(uint32_t count) override {
        // next_ does not pass the item count, so this subtraction cannot wrap. Skipping too far
        // stops at the end and gives S_FALSE.
        const size_t left = items_.size() - next_;
        next_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT clone(EnumStatStg** out) override {
        auto copy = make<StatEnum>(items_);
        // The copy continues from the same place, then moves independently of this one.
        copy->next_ = next_;
        *out = copy.detach();
        return S_OK;
    }

  private:
    std::vector<StatStg> items_;
    size_t next_ = 0;
};

// Declared ahead because move_element_to needs it, while its body needs the storage's methods.
HRESULT copy_element(const Node& src, Storage* dest, const char16_t* name);

class CompoundStorage final : public Object<Storage> {
  public:
    CompoundStorage(std::shared_ptr<Docfile> doc, std::shared_ptr<Node> node, uint32_t mode, bool root)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), root_(root) {
        // The root is not claimed: it is nobody's child, so find cannot reach it and its open flag
        // would not be consulted.
        if (!root_) node_->open = true;
    }
    ~CompoundStorage() override {
        if (!root_) node_->open = false;
    }

    const Node* node() const { return node_.get(); }

    HRESULT create_stream(const char16_t* name, uint32_t mode, Stream** out) override {
        return child(true, name, mode, out);
    }
    HRESULT open_stream(const char16_t* name, uint32_t mode, Stream** out) override {
        return child(false, name, mode, out);
    }
    HRESULT create_storage(const char16_t* name, uint32_t mode, Storage** out) override {
        return child(true, name, mode, out);
    }
    HRESULT open_storage(const char16_t* name, uint32_t mode, Storage** out) override {
        return child(false, name, mode, out);
    }
    // A move is a copy followed by destroying the source, so a failed copy leaves the source in
    // place. An element of the new name in dest is replaced, since the copy is made with
    // STGM_CREATE.
    HRESULT move_element_to(const char16_t* name, Storage* dest, const char16_t* new_name,
                            uint32_t flags) override {
        if (!node_->alive) return STG_E_REVERTED;
        if (dest == nullptr) return STG_E_INVALIDPOINTER;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
        std::u16string n, to;
        HRESULT h = element_name(name, &n);
        if (succeeded(h)) h = element_name(new_name, &to);
        if (failed(h)) return h;
        // Only a move changes this storage, so copying out of a read-only one is allowed. The
        // destination checks its own access when the copy is created.
        if (flags == STGMOVE_MOVE && !can_write(mode_)) return STG_E_ACCESSDENIED;
        // Held by shared_ptr, so the source node stays valid even if the copy replaces it in the
        // tree.
        std::shared_ptr<Node> src = find(n);
        if (!src) return STG_E_FILENOTFOUND;
        // Into itself or into an element inside it: refused, the copy
        // would never end; onto itself: nothing to do.
        if (auto* d = dynamic_cast<CompoundStorage*>(dest)) {
            if (d->node() == node_.get() && cfb::compare_names(n, to) == 0) return S_OK;
            if (contains(*src, d->node())) return STG_E_ACCESSDENIED;
        }
        h = copy_element(*src, dest, to.c_str());
        if (failed(h) || flags == STGMOVE_COPY) return h;
        return destroy_element(n.c_str());
    }
    HRESULT commit(uint32_t) override {
        if (!node_->alive) return STG_E_REVERTED;
        // With nothing to save, the byte array is still flushed if it is writable. Otherwise the
        // whole tree is saved, not just the part below this storage.
        if (!doc_->dirty) return can_write(doc_->mode) ? doc_->bytes->flush() : S_OK;
        return doc_->save();
    }
    HRESULT enum_elements(EnumStatStg** out) override try {
        if (!node_->alive) return STG_E_REVERTED;
        std::vector<StatStg> items;
        for (const auto& c : node_->children) {
            items.emplace_back();
            // Children are described with mode 0, as being listed does not open them. Names are
            // included, since they are what a caller needs to open an element.
            fill_stat(*c, 0, STATFLAG_DEFAULT, &items.back());
        }
        *out = make<StatEnum>(std::move(items)).detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    HRESULT destroy_element(const char16_t* name) override {
        if (!node_->alive) return STG_E_REVERTED;
        std::u16string n;
        HRESULT h = element_name(name, &n);
        if (failed(h)) return h;
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        auto& kids = node_->children;
        auto it = std::find_if(kids.begin(), kids.end(),
                               [&](const auto& c) { return cfb::compare_names(c->name, n) == 0; });
        if (it == kids.end()) return STG_E_FILENOTFOUND;
        // Marked before the erase: afterwards the iterator is invalid and the node may be gone.
        // Marking reaches down, so objects open deep inside a destroyed storage are cut off too.
        mark_gone(**it);
        kids.erase(it);
        return doc_->changed();
    }
    HRESULT set_class(const Guid& clsid) override {
        if (!node_->alive) return STG_E_REVERTED;
        if (!can_write(mode_)) return STG_E_ACCESSDENIED;
        node_->clsid = clsid;
        return doc_->changed();
    }
    HRESULT stat(StatStg* out, uint32_t flag) override {
        if (!node_->alive) return STG_E_REVERTED;
        fill_stat(*node_, mode_, flag, out);
        if (root_ && !(flag & STATFLAG_NONAME)) {
            StatStg bytes;
            // The root goes by its byte array's name, not the node's own. A file gives its path; a
            // memory array sets no name, so the result is empty.
            out->name = succeeded(doc_->bytes->stat(&bytes, STATFLAG_DEFAULT)) ? bytes.name : u"";
        }
        return S_OK;
    }

  private:
    std::shared_ptr<Node> find(const std::u16string& name) const {
        // A plain walk over the children, so looking up does not depend on their order; create
        // does.
        for (const auto& c : node_->children)
            if (cfb::compare_names(c->name, name) == 0) return c;
        return nullptr;
    }
    // Creates or opens the child element `name` and hands out a stream or
    // a storage on it, as `out` asks.
    template <class Iface>
    HRESULT child(bool creating, const char16_t* name, uint32_t mode, Iface** out) {
        constexpr bool stream = std::is_same_v<Iface, Stream>;
        // The interface asked for fixes the node type, so a Stream pointer cannot end up on a
        // storage node or the other way round.
        constexpr uint8_t type = stream ? cfb::kStream : cfb::kStorage;
        std::shared_ptr<Node> n;
        // Both paths make their checks before returning the node; the object built on it below
        // then sets the open flag.
        HRESULT h = creating ? create(name, mode, type, &n) : open(name, mode, type, &n);
        if (failed(h)) return h;
        if constexpr (stream) {
            *out = make<CompoundStream>(doc_, n, mode).detach();
        } else {
            *out = make<CompoundStorage>(doc_, n, mode, false).detach();
        }
        return S_OK;
    }
    // The checks every open or creation of an element makes.
    HRESULT child_mode(uint32_t mode) const {
        if (!node_->alive) return STG_E_REVERTED;
        HRESULT h = check_access(mode);
        if (failed(h)) return h;
        // Elements can be opened exclusively only, which is what lets a single open flag per node
        // do the bookkeeping.
        if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
        // A child cannot be written through a read-only parent: under a storage opened with
        // STGM_READ, a child may ask for STGM_READ but not STGM_READWRITE.
        if (can_write(mode) && !can_write(mode_)) return STG_E_ACCESSDENIED;
        return S_OK;
    }
    HRESULT open(const char16_t* name, uint32_t mode, uint8_t type, std::shared_ptr<Node>* out) {
        std::u16string n;
        HRESULT h = element_name(name, &n);
        if (succeeded(h)) h = child_mode(mode);
        if (failed(h)) return h;
        std::shared_ptr<Node> found = find(n);
        // An element of the other kind counts as not found: open_stream on a storage's name does
        // not reveal that the name is taken.
        if (!found || found->type != type) return STG_E_FILENOTFOUND;
        if (found->open) return STG_E_ACCESSDENIED;
        *out = std::move(found);
        return S_OK;
    }
    HRESULT create(const char16_t* name, uint32_t mode, uint8_t type, std::shared_ptr<Node>* out) try {
        std::u16string n;
        HRESULT h = element_name(name, &n);
        if (succeeded(h)) h = child_mode(mode);
        if (failed(h)) return h;
        // Creating changes the tree, so a read-only mode makes no sense for a new element.
        if (!can_write(mode)) return STG_E_ACCESSDENIED;
        auto& kids = node_->children;
        // Relies on the children being sorted by compare_names. The position found is either the
        // element of that name or the place where inserting keeps the order.
        auto at = std::lower_bound(kids.begin(), kids.end(), n, [](const auto& c, const std::u16string& key) {
            return cfb::compare_names(c->name, key) < 0;
        });
        if (at != kids.end() && cfb::compare_names((*at)->name, n) == 0) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            // Without STGM_CREATE an existing name is an error. With it the old element is
            // replaced, unless it is open itself; objects open further inside it are cut off by
            // mark_gone.
            if ((*at)->open) return STG_E_ACCESSDENIED;
            mark_gone(**at);
            // erase gives the position after the removed element, which is the right place for the
            // new one. The old iterator must not be used again.
            at = kids.erase(at);
        }
        auto node = std::make_shared<Node>();
        node->name = std::move(n);
        node->type = type;
        kids.insert(at, node);
        // Records the new, still empty element at once, before the caller has written anything to
        // it.
        h = doc_->changed();
        if (failed(h)) return h;
        *out = std::move(node);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }

    std::shared_ptr<Docfile> doc_;
    std::shared_ptr<Node> node_;
    uint32_t mode_;
    bool root_;
};

// Read-write and exclusive, as child_mode demands for a new element; STGM_CREATE lets a copy
// replace an element of the same name.
constexpr uint32_t kNewElement = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

HRESULT copy_element(const Node& src, Storage* dest, const char16_t* name) {
    if (src.type == cfb::kStream) {
        Ref<Stream> s;
        // Works through the Storage interface alone, so the destination may belong to another
        // compound file or to a different implementation.
        HRESULT h = dest->create_stream(name, kNewElement, s.put());
        if (failed(h)) return h;
        // A copy of the bytes: the source may be the stream just replaced.
        const std::vector<uint8_t> data = src.data;
        for (size_t at = 0; at < data.size();) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(data.size() - at, 1u << 30));
            uint32_t written = 0;
            h = s->write(data.data() + at, n, &written);
            if (failed(h)) return h;
            at += n;
        }
        // The writes above only marked the stream as changed; this saves them. An empty stream has
        // written nothing, and creating it was already recorded.
        return s->commit(0);
    }
    Ref<Storage> s;
    HRESULT h = dest->create_storage(name, kNewElement, s.put());
    if (failed(h)) return h;
    h = s->set_class(src.clsid);
    // Copies the children depth first and stops at the first failure, whose code is returned.
    for (size_t i = 0; succeeded(h) && i < src.children.size(); ++i) {
        const auto child = src.children[i];
        h = copy_element(*child, s.get(), child->name.c_str());
    }
    return h;
}

HRESULT root_storage(Ref<LockBytes> bytes, std::shared_ptr<Node> root, uint32_t mode, bool fresh,
                     Storage** out) {
    auto doc = std::make_shared<Docfile>();
    // A fresh file counts as changed from the start, so its first commit writes the empty tree;
    // without this, commit would just flush an empty byte array.
    doc->dirty = fresh;
    doc->bytes = std::move(bytes);
    doc->root = root;
    doc->mode = mode;
    doc->transacted = (mode & STGM_TRANSACTED) != 0;
    *out = make<CompoundStorage>(doc, std::move(root), mode, true).detach();
    return S_OK;
}

}  // namespace

// ---- making them -------------------------------------------------------------------------

Ref<LockBytes> lock_bytes_on_memory(std::span<const uint8_t> initial) {
    return make<MemoryLockBytes>(initial);
}

HRESULT lock_bytes_contents(LockBytes* bytes, std::vector<uint8_t>* out) try {
    // The reported size sets the buffer; the name is left out because it is not used.
    StatStg st;
    HRESULT h = bytes->stat(&st, STATFLAG_NONAME);
    if (failed(h)) return h;
    out->resize(size_t(st.size));
    for (size_t at = 0; at < out->size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(out->size() - at, 1u << 30));
        uint32_t got = 0;
        h = bytes->read_at(at, out->data() + at, n, &got);
        if (failed(h)) return h;
        // The array ended sooner than its reported size. The result is cut to what was read, and
        // breaking off keeps the loop from running forever.
        if (got == 0) {
            out->resize(at);
            break;
        }
        // Advances by what arrived, not by what was asked for, so short reads are continued.
        at += got;
    }
    return S_OK;
} catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
}

Ref<Stream> stream_on_memory(std::span<const uint8_t> initial, bool fixed) {
    return make<MemoryStream>(initial, fixed);
}

HRESULT storage_error_from_host(uint32_t e) {
    switch (e) {
    case HERR_SUCCESS: return S_OK;
    case HERR_FILE_NOT_FOUND: return STG_E_FILENOTFOUND;
    case HERR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
    case HERR_TOO_MANY_OPEN_FILES: return STG_E_TOOMANYOPENFILES;
    case HERR_ACCESS_DENIED: return STG_E_ACCESSDENIED;
    case HERR_INVALID_HANDLE: return STG_E_INVALIDHANDLE;
    case HERR_NOT_ENOUGH_MEMORY: return STG_E_INSUFFICIENTMEMORY;
    case HERR_NO_MORE_FILES: return STG_E_NOMOREFILES;
    case HERR_WRITE_PROTECT: return STG_E_DISKISWRITEPROTECTED;
    case HERR_SEEK: return STG_E_SEEKERROR;
    case HERR_SHARING_VIOLATION: return STG_E_SHAREVIOLATION;
    case HERR_LOCK_VIOLATION: return STG_E_LOCKVIOLATION;
    case HERR_FILE_EXISTS:
    case HERR_ALREADY_EXISTS: return STG_E_FILEALREADYEXISTS;
    case HERR_INVALID_PARAMETER: return STG_E_INVALIDPARAMETER;
    case HERR_DISK_FULL: return STG_E_MEDIUMFULL;
    case HERR_INVALID_NAME:
    case HERR_FILENAME_TOO_LONG: return STG_E_INVALIDNAME;
    // Codes without a storage equivalent are wrapped into a result code if they fit in 16 bits,
    // the room a result code has for them; larger ones become the general error.
    default: return e < 0x10000 ? hresult_from_win32(e) : STG_E_UNKNOWN;
    }
}

HRESULT lock_bytes_on_file(const std::string& path, uint32_t mode, bool create, LockBytes** out) {
    *out = nullptr;
    HRESULT h = check_access(mode);
    if (failed(h)) return h;
    // The host takes the path as a C string, which would end at an embedded zero: "a", zero, "b"
    // would open the file "a".
    if (path.empty() || path.find('\0') != std::string::npos) return STG_E_INVALIDNAME;
    // The file is always read (its tree is read whole); sharing as asked.
    const uint32_t access = HOST_GENERIC_READ | (can_write(mode) ? HOST_GENERIC_WRITE : 0u);
    // Other processes may read and write unless the mode says otherwise. The cases below take away
    // what was denied: denying write leaves read, exclusive leaves nothing.
    uint32_t share = HOST_SHARE_READ | HOST_SHARE_WRITE;
    switch (mode & kShareMask) {
    case STGM_SHARE_EXCLUSIVE: share = 0; break;
    case STGM_SHARE_DENY_WRITE: share = HOST_SHARE_READ; break;
    case STGM_SHARE_DENY_READ: share = HOST_SHARE_WRITE; break;
    default: break;
    }
    // When creating, STGM_CREATE decides whether an existing file is replaced or makes the call
    // fail.
    const uint32_t disposition = !create                ? HOST_OPEN_EXISTING
                                 : (mode & STGM_CREATE) ? HOST_CREATE_ALWAYS
                                                        : HOST_CREATE_NEW;
    file_status st;
    std::unique_ptr<File> f =
        host_file_system().open(path.c_str(), access, share, disposition, HOST_ATTR_NORMAL, &st);
    // An error value of 0 needs its own answer: translated, it would become S_OK although no file
    // was opened.
    if (!f) return st.error ? storage_error_from_host(st.error) : STG_E_UNKNOWN;
    *out = make<FileLockBytes>(std::move(f), path, mode).detach();
    return S_OK;
}

HRESULT storage_create_on(LockBytes* bytes, uint32_t mode, Storage** out) {
    *out = nullptr;
    if (bytes == nullptr) return STG_E_INVALIDPOINTER;
    HRESULT h = check_access(mode);
    if (failed(h)) return h;
    // A new file has to be written, so a read-only mode is refused before the byte array is
    // touched.
    if (!can_write(mode)) return STG_E_INVALIDFLAG;
    StatStg st;
    h = bytes->stat(&st, STATFLAG_NONAME);
    if (failed(h)) return h;
    // Bytes already present are overwritten only if the caller asked for that with STGM_CREATE.
    if (st.size != 0 && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    auto root = std::make_shared<Node>();
    root->type = cfb::kRoot;
    root->name = u"Root Entry";
    Ref<Storage> s;
    // Started without STGM_TRANSACTED and marked fresh, so that the commit below has an empty tree
    // to write.
    h = root_storage(Ref<LockBytes>(bytes), root, mode & ~uint32_t(STGM_TRANSACTED), true, s.put());
    if (failed(h)) return h;
    // The new, empty file is written at once, also for a transacted one.
    h = s->commit(0);
    if (failed(h)) return h;
    if (mode & STGM_TRANSACTED) {
        // Releases the untransacted root first; it is no longer dirty after the commit, so it
        // writes nothing more. The file is then read back as an existing one, now transacted, and
        // later changes wait for a commit.
        s.reset();
        return storage_open_on(bytes, mode & ~uint32_t(STGM_CREATE), out);
    }
    *out = s.detach();
    return S_OK;
}

HRESULT storage_open_on(LockBytes* bytes, uint32_t mode, Storage** out) {
    *out = nullptr;
    if (bytes == nullptr) return STG_E_INVALIDPOINTER;
    HRESULT h = check_access(mode);
    if (failed(h)) return h;
    std::shared_ptr<Node> root;
    // The whole tree is read here, so a damaged or foreign file fails at opening and out stays
    // null.
    h = cfb::read_compound_file(bytes, &root);
    if (failed(h)) return h;
    return root_storage(Ref<LockBytes>(bytes), std::move(root), mode, false, out);
}

HRESULT storage_create_file(const std::string& path, uint32_t mode, Storage** out) {
    *out = nullptr;
    Ref<LockBytes> bytes;
    HRESULT h = lock_bytes_on_file(path, mode, true, bytes.put());
    if (failed(h)) return h;
    // Whether an existing file may be replaced was settled when it was opened with the caller's
    // own mode, so STGM_CREATE is added here to pass the size check.
    return storage_create_on(bytes.get(), mode | STGM_CREATE, out);
}

HRESULT storage_open_file(const std::string& path, uint32_t mode, Storage** out) {
    *out = nullptr;
    Ref<LockBytes> bytes;
    // With create false a missing file is an error, and the same mode governs both the file's
    // sharing and the storage's access.
    HRESULT h = lock_bytes_on_file(path, mode, false, bytes.put());
    if (failed(h)) return h;
    return storage_open_on(bytes.get(), mode, out);
}

}  // namespace zvk::com
