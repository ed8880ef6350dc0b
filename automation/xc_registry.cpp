// The registry root, linking package lists, package and function lookup, and
// building a package descriptor from its table of function texts.
#include "automation/xc_registry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zvk {

// Turns function texts into package descriptors and links those into one registry for lookup by
// name. xc_package_build parses the texts through Builder into tables shared by the whole package,
// then sorts the names for the binary search of xc_find_function. xcall_registry_init fills the
// root and passes the built-in list to xcall_link_list, which runs the packages' init functions
// and sets their name sums and default gates. The root pointer has to be set before that call,
// since linking takes the root from it.
xc_root* xc_registry = nullptr;

namespace {

// Adds the bytes as unsigned values and keeps the low 8 bits: "ZVKAPI" adds up to 469, which gives
// 213. Different names can share a sum, so it only serves as a quick filter ahead of a full
// comparison.
uint8_t byte_sum(const char* p, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
    return uint8_t(sum);
}

// Casts the entry back to the init type that xcall_link_list stored there and calls it without
// arguments. Nothing is passed back from the function, so the result is 0 whatever it did.
int32_t init_gate(xc_call* call) {
    reinterpret_cast<void (*)()>(call->entry)();
    return 0;
}

// ---- parsing the function texts -------------------------------------------

[[noreturn]] void bad_spec(const char* pkg, const char* fn, std::string_view what) {
    throw std::logic_error(std::string("external-call package ") + pkg + "." + fn + ": " + std::string(what));
}

// Gathers the rows of one whole package. Signatures and parameters refer to rows by index, so rows
// are only ever appended.
struct Builder {
    const char* pkg;
    std::vector<xc_param> params;
    std::vector<xc_default> defaults;  // texts kept for the process

    // Equal texts share one row. A new text is copied because it may be a slice with no NUL behind
    // it, like the 5 in "in int=5@2". The stored length counts the NUL, so an empty default has
    // length 1.
    uint16_t default_of(std::string_view text) {
        for (size_t i = 0; i < defaults.size(); ++i)
            if (text == defaults[i].text) return uint16_t(i);
        auto* kept = new char[text.size() + 1];
        std::memcpy(kept, text.data(), text.size());
        kept[text.size()] = 0;
        defaults.push_back({uint32_t(text.size() + 1), kept});
        return uint16_t(defaults.size() - 1);
    }

    // "int" and the like: kind, type and mode.
    static bool scalar(std::string_view t, uint32_t* kind, uint32_t* type, uint32_t* mode) {
        *mode = 0;
        if (!t.empty() && t[0] == '&') {
            *mode = 1;
            t.remove_prefix(1);
        }
        *type = xcp::kTypeI32;
        if (t == "int" || t == "long")
            *kind = xcp::kKindSigned;
        else if (t == "uint" || t == "ulong")
            *kind = xcp::kKindUnsigned;
        else if (t == "double") {
            *kind = xcp::kKindNumber;
            *type = xcp::kTypeDouble;
        } else
            return false;
        return true;
    }

    static bool text_type(std::string_view t, uint32_t* type) {
        if (t == "text")
            *type = xcp::kTypeCString;
        else if (t == "text8")
            *type = xcp::kTypeText8;
        else if (t == "text16")
            *type = xcp::kTypeText16;
        else
            return false;
        return true;
    }

    // The star is cut off before text_type sees the name, so "text*" is a result and plain "text"
    // is not. scalar would accept "&int", but its mode of 1 rules it out here.
    xc_param result(const char* fn, std::string_view t) {
        xc_param p{};
        p.position = 0;
        uint32_t kind = 0, type = 0, mode = 0;
        if (t == "none") {
            p.flags = xcp::make(xcp::kDirOut, 0, 0, xcp::kKindSigned, xcp::kTypeI32, xcp::kResNone);
        } else if (!t.empty() && t.back() == '*' && text_type(t.substr(0, t.size() - 1), &type)) {
            p.flags = xcp::make(xcp::kDirOut, 1, 0, xcp::kKindText, type, xcp::kResAddress);
        } else if (scalar(t, &kind, &type, &mode) && mode == 0) {
            p.flags = xcp::make(xcp::kDirOut, 0, 0, kind, type, xcp::kResValue);
        } else {
            bad_spec(pkg, fn, "bad result");
        }
        return p;
    }

    // One parameter text; *hidden and *optional tell the signature counts.
    xc_param param(const char* fn, std::string_view t, uint16_t m_position, bool* hidden, bool* optional) {
        xc_param p{};
        p.position = m_position;
        auto word = [&]() {
            // Without a space the whole remainder is the word and t becomes empty, so a text that
            // ends early fails the direction or type check.
            size_t sp = t.find(' ');
            std::string_view w = t.substr(0, sp);
            t = sp == std::string_view::npos ? std::string_view() : t.substr(sp + 1);
            return w;
        };
        std::string_view w = word();
        *hidden = false;
        if (w == "hidden") {
            *hidden = true;
            w = word();
        }
        uint32_t dir = w == "in"      ? xcp::kDirIn
                       : w == "out"   ? xcp::kDirOut
                       : w == "inout" ? xcp::kDirInOut
                                      : 0;
        if (!dir) bad_spec(pkg, fn, "bad direction");
        // The order of the cuts matters. In "in text[256]=a[1]@3" the position 3 goes first, then
        // the default "a[1]", then the size 256, which leaves "text". Cutting the default before
        // looking for "[" keeps brackets inside it from being read as a size. A default cannot
        // contain "@", because the first one found ends it.
        std::string_view rest = t;
        // Position, default and size, from the right.
        size_t at = rest.find('@');
        if (at != std::string_view::npos) {
            // std::stoi throws std::invalid_argument or std::out_of_range when it finds no usable
            // number. Both derive from std::logic_error, the type bad_spec throws.
            p.position = uint16_t(std::stoi(std::string(rest.substr(at + 1))));
            rest = rest.substr(0, at);
        }
        size_t eq = rest.find('=');
        bool has_default = eq != std::string_view::npos;
        std::string_view def;
        if (has_default) {
            def = rest.substr(eq + 1);
            rest = rest.substr(0, eq);
        }
        size_t br = rest.find('[');
        if (br != std::string_view::npos) {
            // Besides the syntax, this guards the length computed next: for "text[" it would be 5
            // - 4 - 2 and wrap around.
            if (rest.back() != ']') bad_spec(pkg, fn, "bad size");
            p.size = uint16_t(std::stoi(std::string(rest.substr(br + 1, rest.size() - br - 2))));
            rest = rest.substr(0, br);
        }
        uint32_t kind = 0, type = 0, mode = 0;
        if (text_type(rest, &type)) {
            kind = xcp::kKindText;
            mode = 1;
        } else if (!scalar(rest, &kind, &type, &mode)) {
            bad_spec(pkg, fn, "bad type");
        }
        uint32_t opt = xcp::kOptRequired;
        if (*hidden) {
            if (!has_default) bad_spec(pkg, fn, "hidden without default");
            opt = xcp::kOptAlways;
        } else if (has_default) {
            opt = xcp::kOptDefault;
        }
        *optional = has_default && !*hidden;
        // Without a default the index stays 0, which is also the index of a real row, so the
        // optionality in the flags tells whether it counts.
        if (has_default) p.default_index = default_of(def);
        // For "in int=5" this is 1 | 5 << 4 | 1 << 8 | 2 << 12, or 0x2151.
        p.flags = xcp::make(dir, mode, opt, kind, type);
        return p;
    }
};

}  // namespace

xc_pkg* xc_package_build(const char* name, const std::vector<xc_fn_spec>& functions) {
    size_t name_len = std::strlen(name);
    if (name_len == 0 || name_len > kXcMaxName) bad_spec(name, "", "bad package name");
    Builder b{name, {}, {}};
    size_t n = functions.size();
    auto* names = new xc_name[n];
    auto* sigs = new xc_sig[n];
    auto* entries = new void*[n];
    auto* mentries = new xc_mentry[n];
    for (size_t i = 0; i < n; ++i) {
        const xc_fn_spec& f = functions[i];
        if (std::strlen(f.name) == 0 || std::strlen(f.name) > kXcMaxName) bad_spec(name, f.name, "bad name");
        // The name is kept by pointer, so the spec's string must live as long as the descriptor.
        // The index ties the name to its entry, signature and M label, which stay in spec order
        // when the names are sorted.
        names[i] = {f.name, uint16_t(i), 1, 0};
        entries[i] = f.entry;
        mentries[i] = {"", ""};
        xc_sig& s = sigs[i];
        // first is taken before the result row is appended, so it points at that row and the
        // parameters follow it. If the first function has two parameters it fills rows 0 to 2, and
        // the second function's first is 3.
        s = {uint16_t(f.params.size()), 0, 0, uint16_t(b.params.size())};
        b.params.push_back(b.result(f.name, f.result));
        bool seen_optional = false;
        for (size_t k = 0; k < f.params.size(); ++k) {
            bool hidden = false, optional = false;
            b.params.push_back(b.param(f.name, f.params[k], uint16_t(k + 1), &hidden, &optional));
            // Optional arguments follow the required ones, hidden ones come last.
            if (hidden)
                ++s.hidden;
            else if (s.hidden)
                bad_spec(name, f.name, "argument after a hidden one");
            // Hidden arguments count as neither optional nor required, so they may follow optional
            // ones. For "in int", "in int=5", "hidden in int=0" the counts are 3 in all, 1
            // optional and 1 hidden, and a caller passes 1 or 2.
            if (optional) {
                ++s.optional;
                seen_optional = true;
            } else if (seen_optional && !hidden) {
                bad_spec(name, f.name, "required argument after an optional one");
            }
        }
    }
    // strcmp orders by unsigned bytes, the same order xc_find_function assumes. Sorting also
    // brings equal names together, so comparing neighbours finds every duplicate.
    std::sort(names, names + n,
              [](const xc_name& a, const xc_name& c) { return std::strcmp(a.name, c.name) < 0; });
    for (size_t i = 1; i < n; ++i)
        if (std::strcmp(names[i - 1].name, names[i].name) == 0) bad_spec(name, names[i].name, "twice");
    auto* params = new xc_param[b.params.size()];
    std::copy(b.params.begin(), b.params.end(), params);
    auto* defaults = new xc_default[b.defaults.size() + 1];
    std::copy(b.defaults.begin(), b.defaults.end(), defaults);
    // The zeroed fields matter for linking: a null next ends the chain, a null init is skipped and
    // a null gate is filled in with the default one.
    auto* pkg = new xc_pkg{};
    pkg->names = names;
    pkg->params = params;
    pkg->defaults = defaults;
    pkg->entries = entries;
    pkg->sigs = sigs;
    pkg->mentries = mentries;
    pkg->count = uint16_t(n);
    pkg->name_len = uint8_t(name_len);
    // The copy includes the NUL; the length check at the top makes it fit in name.
    std::memcpy(pkg->name, name, name_len + 1);
    pkg->module = "xcsystemcall";
    return pkg;
}

const xc_name* xc_find_function(const xc_pkg* pkg, const char* name, size_t len) {
    if (!pkg || pkg->count == 0) return nullptr;
    // Signed, because high drops to -1 when the name sorts before the first entry.
    int low = 0, high = pkg->count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        const auto* entry = reinterpret_cast<const unsigned char*>(pkg->names[mid].name);
        // Unsigned byte comparison of the counted name with the NUL-terminated one.
        int cmp = 0;
        size_t i = 0;
        for (; i < len; ++i) {
            if (entry[i] == 0) {
                cmp = 1;
                break;
            }
            cmp = int(static_cast<unsigned char>(name[i])) - int(entry[i]);
            if (cmp) break;
        }
        // All len bytes matched but the entry goes on, so the wanted name sorts first: "OPEN"
        // against "OPENX" gives -1, while against "OP" the loop already gave 1.
        if (cmp == 0 && i == len && entry[len] != 0) cmp = -1;
        if (cmp == 0) return &pkg->names[mid];
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

// The caller's sum must be formed as byte_sum does, or the package is not found. If two packages
// share a name, the one linked earlier wins.
xc_pkg* xc_find_package(const char* name, size_t len, uint8_t sum) {
    if (!xc_registry) return nullptr;
    for (xc_pkg* p = xc_registry->packages; p; p = p->next)
        if (p->name_len == len && p->name_sum == sum && std::memcmp(p->name, name, len) == 0) return p;
    return nullptr;
}

// Link a list once only: a second time would tie the chains into a loop.
void xcall_link_list(xc_list* header) {
    xc_root* root = xc_registry;
    header->next = nullptr;
    xc_list** tail = &root->lists;
    while (*tail) tail = &(*tail)->next;
    *tail = header;
    xc_pkg** chain = &root->packages;
    while (*chain) chain = &(*chain)->next;
    *chain = header->first;
    for (xc_pkg* p = header->first; p; p = p->next) {
        if (p->init) {
            if (p->flags & 1u) {
                xc_call call{};
                call.entry = reinterpret_cast<void*>(p->init);
                // The package's gate can still be null, since default gates are handed out only in
                // the last loop; init_gate stands in for this one call.
                xc_pkg_init(&call, p->gate ? p->gate : init_gate);
            } else {
                p->init();
            }
        }
        // Computed after init has run, so it matches the name as init leaves it.
        p->name_sum = byte_sum(p->name, p->name_len);
    }
    // Bit 0 of the first package decides for the whole list: its packages then keep the gates they
    // have and the search list is not touched.
    if (header->first && (header->first->flags & 1u)) return;
    for (xc_pkg* p = header->first; p; p = p->next) {
        if (!p->gate) p->gate = root->default_gate;
        if (std::strcmp(p->name, "ZVK") == 0) {
            // A ZVK package linked later takes the place of the earlier one, and the other search
            // slots are emptied.
            root->search->packages[0] = p;
            for (size_t i = 1; i < kXcSearchSlots; ++i) root->search->packages[i] = nullptr;
            root->search->count = 1;
        }
    }
}

xc_list* xc_builtin_list() {
    // Built on the first call and shared after that, so xc_set_entry and xcall_registry_init work
    // on the same packages whichever runs first.
    static xc_list list = [] {
        xc_list l{};
        std::memcpy(l.version, "V00", 4);
        xc_pkg* packages[] = {xc_package_zvk(),   xc_package_zvkapi(), xc_package_zvksql(),
                              xc_package_mwapi(), xc_package_mwin(),   xc_package_ole()};
        for (size_t i = 0; i + 1 < std::size(packages); ++i) packages[i]->next = packages[i + 1];
        l.first = packages[0];
        l.count = uint16_t(std::size(packages));
        l.name = "INTERNAL";
        l.name_len = 8;
        return l;
    }();
    return &list;
}

// Writes through fn->index rather than the position in the sorted name table, because entries keep
// spec order. A function marked as not native is refused.
bool xc_set_entry(const char* package, const char* function, void* entry) {
    for (xc_pkg* p = xc_builtin_list()->first; p; p = p->next) {
        if (std::strcmp(p->name, package) != 0) continue;
        const xc_name* fn = xc_find_function(p, function, std::strlen(function));
        if (!fn || !fn->native) return false;
        // The table was made writable by xc_package_build; the descriptor
        // shows it read-only to the dispatcher.
        const_cast<void**>(p->entries)[fn->index] = entry;
        return true;
    }
    return false;
}

void xcall_registry_init() {
    static xc_search_list search{};
    static xc_root root{};
    if (xc_registry) return;  // built once; the registry never changes afterwards
    std::memcpy(root.version, "V00", 4);
    root.search = &search;
    root.default_module = "xcsystemcall";
    // Has to be set before linking, which copies it into each package that has no gate.
    root.default_gate = xc_call_default;
    xc_registry = &root;
    xcall_link_list(xc_builtin_list());
}

}  // namespace zvk
