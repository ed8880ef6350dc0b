// Shared pieces of the print engine's tests: a row source of fixed columns
// and rows, a scratch folder, and a report of a few columns written for it.
#pragma once
#include "controls/report/engine/bound_link.h"
#include "controls/report/engine/report_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace prneng_test {

using namespace zvk::prneng;

// The source type and size are what column_type reports; the value type and width go into the
// description only. Tests can therefore set them independently.
struct FakeColumn {
    std::string name;
    uint16_t source_type;
    uint16_t size;
    uint16_t value_type;
    uint16_t width;
};

// Builders of value bytes as sources lay them out.
inline BoundValue none() { return {}; }
// The bytes carry no closing zero; the length is that of the string.
inline BoundValue text(const std::string& s) { return {true, s}; }
template <typename T>
BoundValue raw(T v) {
    // The value is as long as T, so raw(int16_t(1)) gives 2 bytes, which is how a test makes a
    // value of the wrong size for its column.
    BoundValue b{true, std::string(sizeof v, '\0')};
    std::memcpy(b.bytes.data(), &v, sizeof v);
    return b;
}
inline BoundValue num(double d) { return raw(d); }
// Currency is a 64-bit count of ten-thousandths: 7.5 becomes 75000. The cast cuts off any
// remainder instead of rounding.
inline BoundValue money(double d) { return raw(int64_t(d * 10000)); }
inline BoundValue date(double d) { return raw(d); }  // days from 1899-12-30
inline BoundValue flag(bool b) { return {true, std::string(1, b ? '\1' : '\0')}; }

// A source handed to the link must come from new, because release deletes it.
class FakeSource : public BoundRowSource {
public:
    FakeSource(std::vector<FakeColumn> cols, std::vector<std::vector<BoundValue>> rows, int* released = nullptr)
        : cols_(std::move(cols)), rows_(std::move(rows)), released_(released) {}
    void release() override {
        // Counted before the delete, as the member is gone afterwards.
        if (released_) ++*released_;
        delete this;
    }
    int column_count() override { return int(cols_.size()); }
    std::string column_name(int i) override { return cols_[size_t(i)].name; }
    void column_type(int i, uint16_t* size, uint16_t* type) override {
        *size = cols_[size_t(i)].size;
        *type = cols_[size_t(i)].source_type;
    }
    int column_index(std::string_view name) override {
        for (size_t i = 0; i < cols_.size(); ++i)
            if (cols_[i].name == name) return int(i);
        // The match is exact, including case, and the first of equal names wins.
        return -1;
    }
    bool describe(std::vector<BoundColumn>* out) override {
        for (const FakeColumn& c : cols_) {
            BoundColumn b;
            b.name = c.name;
            b.data_size = c.size;
            b.value_type = c.value_type;
            b.display_width = c.width;
            // Only numbers and currency get 3; a kValueLong column gets 0 like texts.
            b.alignment = (c.value_type == kValueNumber || c.value_type == kValueCurrency) ? 3 : 0;
            out->push_back(b);
        }
        return true;
    }
    // The first call wraps the index from its largest value to 0, so fetch must return true before
    // value is called. Without rows the first call already returns false.
    bool fetch() override { return ++at_ < rows_.size(); }
    void value(int i, BoundValue* out) override { *out = rows_[at_][size_t(i)]; }

private:
    std::vector<FakeColumn> cols_;
    std::vector<std::vector<BoundValue>> rows_;
    size_t at_ = size_t(-1);
    // Not owned; the counter must outlive the source. May be null.
    int* released_;
};

// The columns of the tests' reports: a name, an amount, a day and a flag.
inline std::vector<FakeColumn> sample_columns() {
    return {{"Name", kSourceText, 20, kValueText, 12},
            {"Amount", kSourceDouble, 8, kValueNumber, 10},
            {"When", kSourceDate, 8, kValueDate, 10},
            {"Paid", kSourceBoolean, 1, kValueBoolean, 6}};
}

inline std::vector<BoundColumn> described(const std::vector<FakeColumn>& cols) {
    // Lives on the stack, so release must not be called on it.
    FakeSource s(cols, {});
    std::vector<BoundColumn> out;
    s.describe(&out);
    return out;
}

// A scratch folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string t = (std::filesystem::temp_directory_path() / "zvkprnXXXXXX").string();
        // mkdtemp fills in the X's within t and returns t's own buffer, so the path is copied
        // before t goes away.
        path_ = ::mkdtemp(t.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (auto& e : std::filesystem::directory_iterator(path_)) n.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets tests compare the list directly.
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    std::string path_;
};

// A text of the values' text forms, appended one after another.
template <typename... A>
std::string cat(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
}

inline std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace prneng_test
