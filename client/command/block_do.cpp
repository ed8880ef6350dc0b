// The array-capable Do.
#include "client/command/block_do.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/command/api_binding.h"
#include "client/command/report_error.h"
#include "client/command/sparse_stream.h"
#include "platform/host_codepage.h"

namespace zvk::command {

using namespace com;

namespace {

constexpr int32_t kRequestSize = 4096;
constexpr int32_t kUnusableArray = 10043;
constexpr int32_t kBadReply = 10039;
constexpr int32_t kUnknownError = 10035;
// The longest field or sparse string read back; more is a reply we refuse.
constexpr uint32_t kMaxField = 1u << 24;
// 33554432 units, tested between the records of a sparse stream, so a reply that never sends its
// end mark cannot grow the string without limit.
constexpr size_t kMaxSparseUnits = size_t(1) << 25;

enum class Kind { plain, array, sparse };

bool array_element_type_ok(VarType t) {
    switch (t) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UI1: return true;
    default: return false;
    }
}

// What an argument is: the value behind it (a by-reference Variant counts
// as by reference), its kind and its array.
struct ArgView {
    Variant* value = nullptr;  // the Variant that holds the value (the caller's, or the one it points at)
    bool byref = false;
    Kind kind = Kind::plain;
    SafeArray* array = nullptr;
    bool bad_array = false;
};

// Only reads the argument; the pointers kept in the view lead into the caller's own storage, so
// they hold only as long as the arguments stay unchanged. One level of by-reference Variant is
// followed, and the outer reference still counts: a reference to a Variant holding an integer
// gives a plain value with byref set.
ArgView view_of(const CommandState& s, Variant* v) {
    ArgView a;
    a.value = v;
    a.byref = (v->vt & VT_BYREF) != 0;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvar) a.value = v->pvar;
    Variant* in = a.value;
    VarType base = in->vt & VT_TYPEMASK;
    if (in->vt & VT_ARRAY) {
        a.kind = Kind::array;
        a.array = (in->vt & VT_BYREF) ? (in->parray ? *in->parray : nullptr) : in->array;
        a.byref = a.byref || (in->vt & VT_BYREF);
        // Refuses an array that is absent, has an element type that cannot be sent, or whose own
        // type differs from the one its Variant declares. Later code relies on this and uses array
        // without a null test.
        a.bad_array = !a.array || !array_element_type_ok(base) || a.array->vt != base;
        return a;
    }
    // Sparse content is looked for only when the connection can carry it; otherwise such a string
    // goes out as a plain text field.
    if (base == VT_BSTR && sparse_capable(s)) {
        Bstr b = (in->vt & VT_BYREF) ? (in->pbstr ? *in->pbstr : nullptr) : in->bstr;
        if (is_sparse_units(bstr_view(b))) a.kind = Kind::sparse;
    }
    return a;
}

// The even types 0, 4 and 8 are sent by value; the odd types 1, 5 and 9 are their by-reference
// forms, for which block_do reads something back. do_mode makes every argument by value, and
// array_mode does so for arrays alone: a by-reference array is 5 normally and 4 under array_mode.
// A refused array gives -1.
int32_t type_of(const CommandState& s, const ArgView& a) {
    bool by_ref = a.byref && !s.props.do_mode;
    switch (a.kind) {
    case Kind::plain: return by_ref ? 1 : 0;
    case Kind::array: return a.bad_array ? -1 : by_ref && !s.props.array_mode ? 5 : 4;
    case Kind::sparse: return by_ref ? 9 : 8;
    }
    return 0;
}

std::u16string decimal(uint64_t n) { return utf8_to_utf16(std::to_string(n)); }

// Index vectors over an array, the first index varying fastest, from each
// dimension's lower bound.
struct ArrayWalk {
    SafeArray* sa;
    std::vector<int32_t> idx;
    explicit ArrayWalk(SafeArray* a) : sa(a), idx(a->dims) {
        for (uint16_t d = 0; d < a->dims; ++d) idx[d] = a->bounds[d].lbound;
    }
    // For bounds of 2 by 3 with lower bounds 0 the order is (0,0), (1,0), (0,1), (1,1), (0,2),
    // (1,2). After the last element the indexes wrap to the start, so the caller has to stop by
    // element_count.
    void next() {
        for (uint16_t d = 0; d < sa->dims; ++d) {
            if (++idx[d] < sa->bounds[d].lbound + int32_t(sa->bounds[d].count)) return;
            idx[d] = sa->bounds[d].lbound;
        }
    }
};

// The element at the walk's position as a non-owning Variant.
bool element_ref(const ArrayWalk& w, Variant* out) {
    void* p = nullptr;
    if (failed(safearray_ptr_of_index(w.sa, w.idx.data(), &p))) return false;
    variant_init(out);
    if (w.sa->vt == VT_VARIANT) {
        out->vt = VT_BYREF | VT_VARIANT;
    } else {
        out->vt = VT_BYREF | w.sa->vt;
    }
    out->byref = p;
    return true;
}

// A value as the text sent: converted to a string, or empty when it
// cannot be.
std::u16string text_of(const Variant* v) {
    ScopedVariant t;
    if (failed(variant_change_type(&t, v, 0, VT_BSTR))) return {};
    return std::u16string(bstr_view(t.bstr));
}

// The block-transfer entries of the library that made the connection,
// with texts as units: the ANSI library's converted through the code
// page, the Unicode library's as they are.  The request buffer, raw
// blocks and field lengths are bytes for both.
class Calls {
  public:
    // One of the two pointers is set, according to s.unicode, and every method picks its library
    // by testing wide_. The state must therefore carry the library that matches its flag.
    explicit Calls(const CommandState& s)
        : ansi_(s.unicode ? nullptr : s.api), wide_(s.unicode ? s.wide : nullptr), conn_(s.connection) {}
    bool has_start2() const { return wide_ ? wide_->start2 != nullptr : ansi_->start2 != nullptr; }
    // A negative kind selects the older entry, which has no kind parameter; it is the only valid
    // choice when has_start2 is false. The routine is copied into a string because a view need not
    // end in a zero, which c_str supplies.
    int32_t start(std::u16string_view routine, char* b, int32_t cap, int32_t* fill, int32_t n, int32_t kind) {
        if (wide_) {
            std::u16string r(routine);
            return kind < 0 ? wide_->start(conn_, r.c_str(), b, cap, fill, n)
                            : wide_->start2(conn_, r.c_str(), b, cap, fill, n, kind);
        }
        std::string r = to_ansi(routine);
        return kind < 0 ? ansi_->start(conn_, r.c_str(), b, cap, fill, n)
                        : ansi_->start2(conn_, r.c_str(), b, cap, fill, n, kind);
    }
    int32_t field(char* b, int32_t cap, int32_t* fill, int32_t type, std::u16string_view text, int32_t* run) {
        if (wide_) return wide_->field(conn_, b, cap, fill, type, text.data(), int32_t(text.size()), run);
        std::string t = to_ansi(text);
        return ansi_->field(conn_, b, cap, fill, type, t.data(), int32_t(t.size()), run);
    }
    // The bytes are passed on untouched by the code page for both libraries. The entry is optional
    // in both bindings, so it has to be present before a sparse argument is sent.
    int32_t block(char* b, int32_t cap, int32_t* fill, int32_t type, const std::string& bytes) {
        return (wide_ ? wide_->block : ansi_->block)(conn_, b, cap, fill, type, bytes.data(),
                                                     int32_t(bytes.size()));
    }
    int32_t end_array(char* b, int32_t cap, int32_t* fill, int32_t* run) {
        return (wide_ ? wide_->end_array : ansi_->end_array)(conn_, b, cap, fill, run);
    }
    int32_t send(char* b, int32_t cap, int32_t* fill, int32_t* type, int32_t* count) {
        return (wide_ ? wide_->send : ansi_->send)(conn_, b, cap, fill, type, count, 0);
    }
    int32_t field_length(char* word, int32_t* len) {
        return (wide_ ? wide_->field_length : ansi_->field_length)(conn_, word, 4, len);
    }
    // n bytes of a field as n units.
    int32_t field_data(uint32_t n, std::u16string* out) {
        // The library overwrites this with the count it delivered. The output is then cut to that
        // count, and a negative count gives an empty text instead of a huge size.
        int32_t got = int32_t(n);
        int32_t rc = 0;
        if (wide_) {
            out->resize(n);
            rc = wide_->field_data(conn_, out->data(), int32_t(n), &got);
            out->resize(size_t(std::max(got, 0)));
            return rc;
        }
        std::string bytes(n, '\0');
        rc = ansi_->field_data(conn_, bytes.data(), int32_t(n), &got);
        bytes.resize(size_t(std::max(got, 0)));
        *out = from_ansi(bytes);
        return rc;
    }
    int32_t error_number(const std::u16string& text) {
        if (wide_) return wide_->error_number(text.c_str());
        return ansi_->error_number(to_ansi(text).c_str());
    }
    void finish() {
        if (wide_) {
            if (wide_->finish) wide_->finish(conn_);
        } else {
            ansi_->finish(conn_);
        }
    }

  private:
    const ApiBinding* ansi_;
    const WideBinding* wide_;
    int32_t conn_;
};

// Reads reply fields one by one; a run of empty fields comes as one mark.
class FieldReader {
  public:
    explicit FieldReader(Calls& calls) : calls_(calls) {}
    // A length of -1 announces a run of empty fields, and the next length word gives its size,
    // this field included. With a size of 3, this call returns empty and leaves 2 pending; the
    // next two calls return empty without reading from the connection.
    int32_t field(std::u16string* out) {
        out->clear();
        if (pending_empty_ > 0) {
            --pending_empty_;
            return 0;
        }
        int32_t len = 0;
        char word[4];
        if (int32_t rc = calls_.field_length(word, &len)) return rc;
        if (len == -1) {
            int32_t k = 0;
            if (int32_t rc = calls_.field_length(word, &k)) return rc;
            // A run has to cover at least the field being read; zero or less would make the
            // pending count meaningless.
            if (k < 1) return kBadReply;
            pending_empty_ = k - 1;
            return 0;
        }
        // Any other negative length turns into a very large unsigned value, which data refuses: -2
        // becomes 4294967294, far above kMaxField.
        return data(uint32_t(len), out);
    }
    // Returns the length word as it stands, without the empty-run handling of field, because
    // read_sparse gives 0xFFFFFFFF a meaning of its own.
    int32_t length(uint32_t* out) {
        int32_t len = 0;
        char word[4];
        if (int32_t rc = calls_.field_length(word, &len)) return rc;
        *out = uint32_t(len);
        return 0;
    }
    int32_t data(uint32_t n, std::u16string* out) {
        out->clear();
        if (n == 0) return 0;
        if (n > kMaxField) return kBadReply;
        return calls_.field_data(n, out);
    }

  private:
    Calls& calls_;
    int32_t pending_empty_ = 0;
};

// A sparse stream from the reply, as a new sparse string.
int32_t read_sparse(FieldReader& r, std::u16string* out) {
    SparseBuilder b;
    uint32_t head = 0;
    std::u16string bytes;
    if (int32_t rc = r.length(&head)) return rc;
    b.length(head);
    // A head length of 0xFFFFFFFF or 0 is recorded but has no data after it; reading some here
    // would put every later field out of step.
    if (head != 0xFFFFFFFFu && head > 0) {
        if (int32_t rc = r.data(head, &bytes)) return rc;
        b.data(bytes);
    }
    for (;;) {
        if (b.units().size() > kMaxSparseUnits) return kBadReply;
        uint32_t a = 0, second = 0;
        if (int32_t rc = r.length(&a)) return rc;
        b.length(a);
        if (int32_t rc = r.data(2, &bytes)) return rc;
        // field_data may deliver fewer units than asked for, and both are indexed below.
        if (bytes.size() != 2) return kBadReply;
        // The tag's two bytes came as two units.
        const char tag[2] = {char(host_ansi_byte(bytes[0])), char(host_ansi_byte(bytes[1]))};
        b.tag(tag);
        // The end mark needs a zero length and a zero tag together; a record of zero length with
        // another tag is read on as usual. The mark itself has already gone into the builder.
        if (a == 0 && tag[0] == 0 && tag[1] == 0) break;
        if (int32_t rc = r.data(a, &bytes)) return rc;
        b.data(bytes);
        if (int32_t rc = r.length(&second)) return rc;
        b.length(second);
        if (int32_t rc = r.data(second, &bytes)) return rc;
        b.data(bytes);
    }
    *out = b.units();
    return 0;
}

// Stores a text into storage of type vt (by reference): converted, or a
// zero of that type when it does not convert.
void store_text(Variant* target, const std::u16string& text) {
    ScopedVariant s(variant_bstr(text));
    if (target->vt == (VT_BYREF | VT_VARIANT)) {
        Variant* in = target->pvar;
        VarType want = in->vt == VT_EMPTY ? VT_BSTR : in->vt;
        if (want & (VT_ARRAY | VT_BYREF)) want = VT_BSTR;
        ScopedVariant conv;
        if (failed(variant_change_type(&conv, &s, 0, want))) {
            variant_clear(&conv);
            conv.vt = want;  // zero of the type
            if (want == VT_BSTR) conv.bstr = bstr_alloc(u"");
        }
        variant_clear(in);
        *in = conv;
        // The assignment above handed any string in conv to the target; resetting conv keeps its
        // destructor from freeing that string a second time.
        variant_init(&conv);
        return;
    }
    VarType want = target->vt & VT_TYPEMASK;
    ScopedVariant conv;
    if (failed(variant_change_type(&conv, &s, 0, want))) {
        variant_clear(&conv);
        conv.vt = want;
        conv.raw = 0;
        if (want == VT_BSTR) conv.bstr = bstr_alloc(u"");
    }
    // Only the width of the type is copied, for example 2 bytes for VT_I2, so neighbouring array
    // elements or variables are not overwritten. A type of size 0 stores nothing.
    uint32_t size = vt_value_size(want);
    if (want == VT_BSTR) {
        bstr_free(*target->pbstr);
        *target->pbstr = conv.bstr;
        // The caller's pointer now owns the string, so conv must no longer release it.
        conv.vt = VT_EMPTY;
    } else if (size) {
        std::memcpy(target->byref, &conv.raw, size);
    }
}

// An element refilled from a field: VARIANT elements take the text,
// others the text converted to their type.
void store_element(SafeArray* sa, const int32_t* idx, const std::u16string& text) {
    void* p = nullptr;
    if (failed(safearray_ptr_of_index(sa, idx, &p))) return;
    if (sa->vt == VT_VARIANT) {
        Variant* e = static_cast<Variant*>(p);
        variant_clear(e);
        *e = variant_bstr(text);
        return;
    }
    Variant ref;
    ref.vt = VT_BYREF | sa->vt;
    ref.byref = p;
    store_text(&ref, text);
}

}  // namespace

int32_t block_do_type(const CommandState& s, const Variant& arg) {
    // The const_cast is sound because view_of only reads the argument.
    return type_of(s, view_of(s, const_cast<Variant*>(&arg)));
}

// Runs one call in a fixed order: classify all arguments, start, write each argument, send, read
// the first reply field, read back the by-reference arguments, finish. rc carries the first
// failure of the writing half and number that of the whole call; either one being nonzero skips
// the remaining steps, but finish and the final report still run.
HRESULT block_do(CommandState& s, std::u16string_view routine, Variant* const* args, uint32_t count,
                 bool wants_result, Variant* result) {
    Calls calls(s);
    std::vector<ArgView> views;
    std::vector<int32_t> types;
    for (uint32_t i = 0; i < count; ++i) {
        views.push_back(view_of(s, args[i]));
        types.push_back(type_of(s, views.back()));
        // Checked before anything is written, so that a refused array
        // never leaves half a request on the line.
        if (types.back() < 0) return report_error(kUnusableArray, "");
    }
    std::vector<char> buffer(kRequestSize);
    int32_t fill = 0;
    // -1 means the library has no start2. Otherwise 0 leaves the call type unstated, 2 asks for a
    // result and 1 for none.
    int32_t kind = !calls.has_start2() ? -1 : !s.props.explicit_call_type ? 0 : wants_result ? 2 : 1;
    int32_t rc = calls.start(routine, buffer.data(), kRequestSize, &fill, int32_t(2 * count), kind);
    for (uint32_t i = 0; i < count && rc == 0; ++i) {
        const ArgView& a = views[i];
        if (a.kind == Kind::plain) {
            // A single field starts with run at -1. Array elements start at 0 and share one
            // variable, which the library updates from call to call and end_array receives at the
            // end.
            int32_t run = -1;
            rc = calls.field(buffer.data(), kRequestSize, &fill, types[i], text_of(a.value), &run);
        } else if (a.kind == Kind::array) {
            SafeArray* sa = a.array;
            int32_t run = -1;
            rc = calls.field(buffer.data(), kRequestSize, &fill, types[i], decimal(sa->dims), &run);
            // Sizes go out from the last dimension to the first, and lower bounds are not sent. A
            // 2 by 3 array sends "2" for its dimensions, then "3", "2", then six elements with the
            // first index varying fastest. Only the first field carries the argument's type; those
            // after it pass -1.
            for (int d = sa->dims - 1; d >= 0 && rc == 0; --d) {
                run = -1;
                rc = calls.field(buffer.data(), kRequestSize, &fill, -1, decimal(sa->bounds[d].count), &run);
            }
            run = 0;
            ArrayWalk w(sa);
            // An array without elements sends its sizes and goes straight to end_array.
            for (uint64_t e = 0; e < sa->element_count && rc == 0; ++e, w.next()) {
                Variant ref;
                if (!element_ref(w, &ref)) {
                    rc = kUnusableArray;
                    break;
                }
                rc = calls.field(buffer.data(), kRequestSize, &fill, -1, text_of(&ref), &run);
            }
            if (rc == 0) rc = calls.end_array(buffer.data(), kRequestSize, &fill, &run);
        } else {
            Bstr b = (a.value->vt & VT_BYREF) ? *a.value->pbstr : a.value->bstr;
            std::string stream;
            // A string that looked sparse but does not convert ends the call before send, so the
            // server never gets a request with an argument missing.
            if (!sparse_units_to_stream(bstr_view(b), &stream) || stream.empty()) {
                rc = kBadReply;
                break;
            }
            rc = calls.block(buffer.data(), kRequestSize, &fill, types[i], stream);
        }
    }
    int32_t reply_type = 0, reply_count = 0;
    if (rc == 0) rc = calls.send(buffer.data(), kRequestSize, &fill, &reply_type, &reply_count);
    std::u16string first;
    int32_t number = rc;
    if (rc == 0) {
        FieldReader r(calls);
        if (reply_type != 'R' && reply_type != 'E') {
            // Neither a result nor an error: the reply is not one of a call.
            number = kBadReply;
        } else if (reply_count < 1) {
            number = kBadReply;
        } else if (int32_t frc = r.field(&first)) {
            // The first field is the return value in an 'R' reply and the error text in an 'E'
            // reply.
            number = frc;
        } else if (reply_type == 'E') {
            number = calls.error_number(first);
            // An error text without a known number would otherwise leave number at 0, which counts
            // as success here.
            if (number == 0) number = kUnknownError;
        } else if (!s.props.do_mode) {
            // Each by-reference argument takes what the server sent for it,
            // in argument order: one field, an array's elements, or a
            // sparse stream.  Arguments sent by value take nothing.
            for (uint32_t i = 0; i < count && number == 0; ++i) {
                const ArgView& a = views[i];
                std::u16string t;
                if (types[i] == 1) {
                    number = r.field(&t);
                    // Takes args[i] and not a.value, because store_text needs the outer
                    // by-reference Variant to find the storage. Arguments stored before a later
                    // field fails keep their new values.
                    if (number == 0) store_text(args[i], t);
                } else if (types[i] == 5) {
                    // Walks in the same order as when sending, so each returned field lands in the
                    // element that was sent at that position.
                    ArrayWalk w(a.array);
                    for (uint64_t e = 0; e < a.array->element_count && number == 0; ++e, w.next()) {
                        number = r.field(&t);
                        if (number == 0) store_element(a.array, w.idx.data(), t);
                    }
                } else if (types[i] == 9) {
                    std::u16string units;
                    number = read_sparse(r, &units);
                    if (number == 0) {
                        // The old string is released only after the whole stream was read without
                        // error; a broken stream leaves the caller's string in place. The new one
                        // goes to wherever the old one was held, behind a string reference or in
                        // the Variant itself.
                        Bstr fresh = bstr_alloc(units);
                        if (a.value->vt & VT_BYREF) {
                            bstr_free(*a.value->pbstr);
                            *a.value->pbstr = fresh;
                        } else {
                            bstr_free(a.value->bstr);
                            a.value->bstr = fresh;
                        }
                    }
                }
            }
        }
    }
    // Reached on every path after start, failed ones included; only the refusal of an array
    // returns earlier, when nothing has been started.
    calls.finish();
    // Set on failure as well: it then holds the error text of an 'E' reply, or an empty string
    // when no field was read.
    if (result) {
        variant_clear(result);
        *result = variant_bstr(first);
    }
    return report_error(number, utf16_to_utf8(first));
}

}  // namespace zvk::command
