// The bound-data link, the data source it hands the bound-data driver, and
// the spool file long values travel through.
#include "controls/report/engine/bound_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zvk::prneng {

namespace {

// Serves the rows of a registered row source to the bound-data driver as raw row buffers. A
// control registers a source with the process-wide link, and OpenDataSource moves it into a new
// BoundDataSource, which then owns it. The driver asks for the table description, names the fields
// and offsets it wants through OpenFields, and calls FetchRow until got_row stays 0. Long texts do
// not fit a row, so FetchRow appends them to a temporary file and stores an offset that
// ReadSpooled turns back into bytes. The link guards its registrations with a mutex; a data source
// has no lock of its own.
constexpr size_t kPiece = 16384;
constexpr uint32_t kBlockMark = 0x4B4C4256;  // marks blocks this file hands out
constexpr uint32_t kMaxRow = 1u << 20;       // the largest row buffer a request may name

// A block: 4 bytes of mark, 4 bytes of length, the bytes and a NUL; the
// pointer handed out is the one just after the length.
uint8_t* new_block(size_t n) {
    // The length must fit its 4-byte slot, and n + 9 must not wrap where size_t has 32 bits. For n
    // = 5, 14 bytes are allocated: the data starts at byte 8 and the NUL, supplied by calloc, is
    // byte 13.
    if (n > UINT32_MAX - 16) return nullptr;
    auto* b = static_cast<uint8_t*>(std::calloc(1, n + 9));
    if (!b) return nullptr;
    uint32_t mark = kBlockMark, len = uint32_t(n);
    std::memcpy(b, &mark, 4);
    std::memcpy(b + 4, &len, 4);
    return b + 8;
}

// A write may take fewer bytes than asked, so the loop advances by what was really written. A
// signal only causes a retry, while a result of 0 counts as failure so that the loop cannot spin.
bool write_all(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        size_t piece = n < kPiece ? n : kPiece;
        ssize_t w = ::write(fd, c, piece);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}

// Reads at an explicit position with pread, which leaves the descriptor's file position alone.
// Reaching the end of the file before n bytes have come is a failure, not a short result.
bool read_all(int fd, int64_t at, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
        size_t piece = n < kPiece ? n : kPiece;
        ssize_t r = ::pread(fd, c, piece, off_t(at));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        c += r;
        at += r;
        n -= size_t(r);
    }
    return true;
}

// The room a value of this driver type takes in a row.
uint32_t room_for(uint16_t type, uint16_t size) {
    switch (type) {
    case kValueNumber: case kValueCurrency: return 8;
    case kValueDate: case kValueLongText: return 4;
    case kValueBlock: return sizeof(void*);
    default: return size;
    }
}

// Copies instead of casting the pointer, because the string's bytes need not be aligned for T. The
// caller must first check that b holds at least sizeof(T) bytes.
template <typename T>
T read_as(const std::string& b) {
    T v{};
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

}  // namespace

// ---- the data source ------------------------------------------------------------

namespace {
// Keeps a description together with the arrays it points into: description.fields points at
// entries, and each entry's name at a string in names. They must live and die as one.
struct description_block {
    BoundDataSource* owner;
    BoundTableDescription description;
    std::vector<BoundFieldEntry> entries;
    std::vector<std::string> names;
};
}  // namespace


BoundDataSource::BoundDataSource(BoundRowSource* source) : source_(source) {}

// Descriptions the driver did not give back are freed here, and the spool file is removed. Blocks
// handed out by FetchRow or ReadSpooled are not tracked, so freeing them stays with whoever
// received them.
BoundDataSource::~BoundDataSource() {
    for (void* b : descriptions_) delete static_cast<description_block*>(b);
    if (spool_fd_ >= 0) {
        ::close(spool_fd_);
        if (spool_state_ == 1 || spool_state_ == 2) ::unlink(spool_name_.c_str());
    }
    if (source_) source_->release();
}

void BoundDataSource::Release() { delete this; }

int32_t BoundDataSource::OpenFields(const BoundFieldRequest* request) {
    // The old fields go first and the new ones are stored only after the whole request has passed,
    // so a failed request leaves no fields open.
    fields_.clear();
    if (!request || request->row1_length > kMaxRow || request->row2_length > kMaxRow ||
        (request->field_count > 0 && !request->fields))
        return kBoundBadRequest;
    std::vector<field> kept;
    uint16_t nulls1 = 0, nulls2 = 0;
    for (uint16_t i = 0; i < request->field_count; ++i) {
        const BoundFieldEntry& e = request->fields[i];
        // A field wanted in both rows yields two descriptors, each with its own offset and null
        // flag.
        for (int row = 0; row < 2; ++row) {
            bool in = row == 0 ? e.in_row1 != 0 : e.in_row2 != 0;
            if (!in) continue;
            if (!e.name) return kBoundBadRequest;
            int column = source_->column_index(e.name);
            if (column < 0) return kBoundBadRequest;
            uint32_t offset = row == 0 ? e.row1_offset : e.row2_offset;
            uint32_t length = row == 0 ? request->row1_length : request->row2_length;
            uint32_t room = room_for(e.value_type, e.value_size);
            // Testing offset > length first keeps the unsigned subtraction from wrapping. With a
            // row of 20 bytes, an 8-byte value fits at offset 12 (20 - 12 = 8) but not at 13.
            if (room == 0 || offset > length || length - offset < room) return kBoundBadRequest;
            try {
                // Null flags are numbered per row. If A goes into row 1, B into row 2 and C into
                // both, A has flag 0 of row 1, B flag 0 of row 2, and C flag 1 in each.
                kept.push_back({column, e.value_type, e.value_size, row == 1, offset,
                                row == 0 ? nulls1++ : nulls2++});
            } catch (const std::bad_alloc&) {
                return kBoundNoMemory;
            }
        }
    }
    fields_ = std::move(kept);
    row1_length_ = request->row1_length;
    row2_length_ = request->row2_length;
    return kBoundOk;
}

int32_t BoundDataSource::CloseFields() {
    fields_.clear();
    return kBoundOk;
}

int32_t BoundDataSource::FetchRow(uint8_t* row1, uint8_t* null_flags1, uint8_t* row2,
                                  uint8_t* null_flags2, int16_t* got_row, int32_t* reserved) {
    if (reserved) *reserved = 0;
    if (got_row) *got_row = 0;
    // A null row1 returns before fetch(), so the source does not move on. The end of the rows is
    // reported as kBoundOk with got_row 0, not as an error.
    if (!row1 || !source_->fetch()) return kBoundOk;
    // Clearing the whole row makes skipped values read as zero and ends short texts with NULs. The
    // buffers must be as long as the lengths given to OpenFields.
    std::memset(row1, 0, row1_length_);
    if (row2) std::memset(row2, 0, row2_length_);
    BoundValue v;
    for (const field& f : fields_) {
        uint8_t* row = f.row2 ? row2 : row1;
        uint8_t* nulls = f.row2 ? null_flags2 : null_flags1;
        if (!row) continue;
        uint8_t* at = row + f.offset;
        // The same BoundValue serves all fields, so it is reset to keep one column's bytes from
        // showing up in the next.
        v.present = false;
        v.bytes.clear();
        source_->value(f.column, &v);
        if (!v.present) {
            at[0] = 0;
            if (nulls) nulls[f.null_index] = 1;
            continue;
        }
        // The flag is cleared before conversion: a present value whose size does not suit its type
        // therefore leaves zeros in the row but is not marked null.
        if (nulls) nulls[f.null_index] = 0;
        uint16_t size = 0, type = 0;
        source_->column_type(f.column, &size, &type);
        const std::string& b = v.bytes;
        if (f.value_type == kValueNumber && (type == kSourceSingle || type == kSourceDouble)) {
            double d = type == kSourceSingle ? (b.size() == 4 ? double(read_as<float>(b)) : NAN)
                                             : (b.size() == 8 ? read_as<double>(b) : NAN);
            if (std::isnan(d)) continue;  // a value of the wrong size stays empty
            // Numbers go into the row as hundredths: 12.5 is stored as 1250.0.
            d *= 100;
            std::memcpy(at, &d, 8);
        } else if (f.value_type == kValueCurrency && type == kSourceCurrency) {
            if (b.size() != 8) continue;
            // The source counts ten-thousandths and the row hundredths: 12.34 arrives as 123400
            // and is stored as 1234.0.
            double d = double(read_as<int64_t>(b)) * 0.01;
            std::memcpy(at, &d, 8);
        } else if (f.value_type == kValueDate && type == kSourceDate) {
            if (b.size() != 8) continue;
            // Drops the time of day and shifts the day count: 2.75 becomes 2 + 2415018 = 2415020.
            // The range test that follows also rejects NaN, which would fail both comparisons,
            // before the cast to int32_t.
            double d = std::trunc(read_as<double>(b)) + 2415018;
            if (!(d > INT32_MIN && d < INT32_MAX)) continue;
            int32_t n = int32_t(d);
            // Only 1-byte Booleans need widening here; a 2-byte one reaches the last branch and is
            // copied as it is when the field's size is 2.
            std::memcpy(at, &n, 4);
        } else if (f.value_type == kValueBoolean && type == kSourceBoolean && b.size() == 1) {
            int16_t n = int16_t(uint8_t(b[0]));
            std::memcpy(at, &n, 2);
        } else if (f.value_type == kValueBlock) {
            // The row receives only the pointer. The receiver frees the block with free_block.
            uint8_t* block = new_block(b.size());
            if (!block) return kBoundNoMemory;
            std::memcpy(block, b.data(), b.size());
            std::memcpy(at, &block, sizeof block);
        } else if (f.value_type == kValueLongText) {
            // When spooling fails the offset is -1, which ReadSpooled answers with an empty value,
            // so the row is still delivered.
            int32_t off = spool(b);
            // Other values are copied unchanged and need the exact size, except that a text may be
            // shorter. A text longer than its field is left empty, not cut.
            std::memcpy(at, &off, 4);
        } else if (b.size() == f.value_size ||
                   (b.size() < f.value_size && f.value_type == kValueText)) {
            std::memcpy(at, b.data(), b.size());
        }
    }
    if (got_row) *got_row = 1;
    return kBoundOk;
}

// Appends a 4-byte length and the bytes, and returns where the length starts. A first value of 10
// bytes gets offset 0 and the next one offset 14. The file is created at the first call; once
// creation or a write has failed, later calls return -1 without trying again.
int32_t BoundDataSource::spool(const std::string& bytes) {
    if (spool_state_ == 0) {
        const char* dir = std::getenv("TMPDIR");
        std::string name = dir && *dir ? dir : P_tmpdir;
        name += "/cbmXXXXXX";
        // mkostemp replaces the X's inside name, so name afterwards holds the real path that the
        // destructor unlinks.
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            spool_state_ = 3;
        } else {
            spool_fd_ = fd;
            spool_name_ = name;
            spool_state_ = 1;
            spool_next_ = 0;
        }
    }
    if (spool_state_ != 1) return -1;
    // Offsets travel as int32_t, so the end of the value must stay within INT32_MAX. Checking the
    // size first keeps the 64-bit sum from overflowing.
    if (bytes.size() > uint32_t(INT32_MAX) ||
        spool_next_ + 4 + int64_t(bytes.size()) > int64_t(INT32_MAX)) {
        spool_state_ = 2;
        return -1;
    }
    uint32_t len = uint32_t(bytes.size());
    if (::lseek(spool_fd_, off_t(spool_next_), SEEK_SET) < 0 || !write_all(spool_fd_, &len, 4) ||
        !write_all(spool_fd_, bytes.data(), bytes.size())) {
        spool_state_ = 2;
        return -1;
    }
    int32_t at = int32_t(spool_next_);
    spool_next_ += 4 + int64_t(bytes.size());
    return at;
}

int32_t BoundDataSource::ReadSpooled(int32_t offset, void** data) {
    if (!data) return kBoundBadRequest;
    *data = nullptr;
    if (offset == -1) {
        uint8_t* b = new_block(0);
        if (!b) return kBoundNoMemory;
        *data = b;
        return kBoundOk;
    }
    // The order of the tests matters: the offset is checked before the read, and len is meaningful
    // only after it. With 14 bytes written, offset 0 and a length of 10 pass, since 14 - 0 - 4 =
    // 10.
    uint32_t len = 0;
    if (offset < 0 || spool_state_ != 1 || int64_t(offset) + 4 > spool_next_ ||
        !read_all(spool_fd_, offset, &len, 4) || int64_t(len) > spool_next_ - offset - 4)
        return kBoundBadRequest;
    uint8_t* b = new_block(len);
    if (!b) return kBoundNoMemory;
    if (!read_all(spool_fd_, int64_t(offset) + 4, b, len)) {
        free_block(b);
        return kBoundBadRequest;
    }
    *data = b;
    return kBoundOk;
}

// Accepts null, but otherwise reads the 8 bytes before the pointer, so it must be given the exact
// address that new_block returned.
void BoundDataSource::free_block(void* data) {
    if (!data) return;
    uint8_t* b = static_cast<uint8_t*>(data) - 8;
    uint32_t mark;
    std::memcpy(&mark, b, 4);
    if (mark != kBlockMark) return;  // not ours: leave it rather than corrupt the heap
    std::memset(b, 0, 4);
    std::free(b);
}

int32_t BoundDataSource::FreeSpooled(void* data) {
    free_block(data);
    return kBoundOk;
}

int32_t BoundDataSource::DescribeTable(BoundTableDescription** out) {
    if (!out) return kBoundBadRequest;
    *out = nullptr;
    try {
        // The column list is fetched once and shared with columns(). If the source cannot describe
        // itself, the result is a table of no fields with kBoundOk, and the next call asks again.
        if (described_.empty() && !source_->describe(&described_)) described_.clear();
        auto* block = new description_block{this, {}, {}, {}};
        block->names.reserve(described_.size());
        // All names are in place before any c_str() is taken, because a later reallocation of the
        // vector could move the strings and leave the entries dangling.
        for (const BoundColumn& c : described_) block->names.push_back(c.name);
        block->entries.resize(described_.size());
        for (size_t i = 0; i < described_.size(); ++i) {
            const BoundColumn& c = described_[i];
            BoundFieldEntry& e = block->entries[i];
            std::memset(&e, 0, sizeof e);
            e.name = block->names[i].c_str();
            e.value_type = c.value_type;
            e.value_size = bound_value_size(c.value_type, c.data_size);
            e.one = 1;
            e.value_type2 = c.value_type;
            e.field_index = uint16_t(i);
            e.data_size = c.data_size;
        }
        block->description.one = 1;
        block->description.reserved1 = 0;
        block->description.reserved2 = 0;
        block->description.field_count = uint16_t(described_.size());
        block->description.fields = block->entries.data();
        descriptions_.push_back(block);
        *out = &block->description;
    } catch (const std::bad_alloc&) {
        return kBoundNoMemory;
    }
    return kBoundOk;
}

// Finds the block by the address of its inner description, so only the pointer DescribeTable
// returned is accepted; null or a description already given back yields kBoundBadRequest.
int32_t BoundDataSource::FreeDescription(BoundTableDescription* description) {
    for (size_t i = 0; i < descriptions_.size(); ++i) {
        auto* block = static_cast<description_block*>(descriptions_[i]);
        if (&block->description == description) {
            delete block;
            descriptions_.erase(descriptions_.begin() + long(i));
            return kBoundOk;
        }
    }
    return kBoundBadRequest;
}

// Describes the source on first use. The reference points into this object and ends with it.
const std::vector<BoundColumn>& BoundDataSource::columns() {
    if (described_.empty() && !source_->describe(&described_)) described_.clear();
    return described_;
}

// ---- the link --------------------------------------------------------------------

CtrlEnvLink::~CtrlEnvLink() {
    if (cursor_) cursor_->release();
    if (grid_) grid_->release();
}

// A cursor wins over a grid, and the unused grid source is released. Both registrations are
// cleared even if the allocation fails, so each report needs a fresh registration.
BoundDataSource* CtrlEnvLink::OpenDataSource() {
    std::lock_guard<std::mutex> lock(mutex_);
    BoundRowSource* use = cursor_ ? cursor_ : grid_;
    BoundRowSource* other = cursor_ ? grid_ : nullptr;
    cursor_ = grid_ = nullptr;
    cursor_owner_ = grid_owner_ = nullptr;
    if (other) other->release();
    if (!use) return nullptr;
    auto* ds = new (std::nothrow) BoundDataSource(use);
    if (!ds) use->release();
    return ds;
}

void CtrlEnvLink::CloseDataSource(BoundDataSource* source) {
    if (source) source->Release();
}

// Takes over the source in every case: on false it has already been released and the caller must
// not use it. The same owner may register again, which replaces its earlier source, and a null
// source just clears the registration.
bool CtrlEnvLink::register_cursor(const void* owner, BoundRowSource* source) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cursor_ && cursor_owner_ != owner) {
        if (source) source->release();
        return false;
    }
    if (cursor_) cursor_->release();
    cursor_ = source;
    cursor_owner_ = source ? owner : nullptr;
    return true;
}

bool CtrlEnvLink::register_grid(const void* owner, BoundRowSource* source) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (grid_ && grid_owner_ != owner) {
        if (source) source->release();
        return false;
    }
    if (grid_) grid_->release();
    grid_ = source;
    grid_owner_ = source ? owner : nullptr;
    return true;
}

// Does nothing once OpenDataSource has taken the source, as the data source then owns it.
void CtrlEnvLink::withdraw_cursor(const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cursor_ && cursor_owner_ == owner) {
        cursor_->release();
        cursor_ = nullptr;
        cursor_owner_ = nullptr;
    }
}

void CtrlEnvLink::withdraw(const void* owner) {
    withdraw_cursor(owner);
    // Locked only after withdraw_cursor has returned, since that call takes the same non-recursive
    // mutex and would deadlock under this lock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (grid_ && grid_owner_ == owner) {
        grid_->release();
        grid_ = nullptr;
        grid_owner_ = nullptr;
    }
}

CtrlEnvLink* GetCtrlEnvLink() {
    // Created once, on the first call, even when threads race for it, and not deleted afterwards.
    // If that allocation fails, later calls return null as well.
    static CtrlEnvLink* link = new (std::nothrow) CtrlEnvLink;
    return link;
}

}  // namespace zvk::prneng
