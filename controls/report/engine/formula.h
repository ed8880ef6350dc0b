// The engine's formula language: record and group selection formulas and
// the named formulas a report refers to.  What it accepts is listed in
// this folder's README.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zvk::prneng {

struct FormulaValue {
    enum kind_t { kNull, kNumber, kText, kBoolean, kDate } kind = kNull;
    double number = 0;    // kNumber; kDate: the day number (2415018 is 1899-12-30)
    std::string text;     // kText
    bool boolean = false;
};

struct FormulaNode;

class Formula {
public:
    Formula();
    ~Formula();
    Formula(Formula&&) noexcept;
    Formula& operator=(Formula&&) noexcept;
    // Parses text; false with *error (what and where) when it is no formula.
    // An empty text (or only blanks) is the formula that is always true.
    bool parse(std::string_view text, std::string* error);
    bool empty() const { return !root_; }
    // Field values by name (the part after "table."; case-insensitive
    // lookup is the resolver's), named formulas by name (without "@").
    using FieldLookup = std::function<bool(std::string_view name, FormulaValue* out)>;
    using FormulaLookup = std::function<const Formula*(std::string_view name)>;
    // Evaluates; false with *error on a type error, an unknown field or
    // formula, or formulas that refer to each other in a circle.
    bool evaluate(const FieldLookup& fields, const FormulaLookup& formulas, FormulaValue* out,
                  std::string* error) const;
    // A selection formula's verdict: true keeps the row (an empty formula,
    // a true Boolean); null and false drop it; other values are an error.
    bool select(const FieldLookup& fields, const FormulaLookup& formulas, bool* keep,
                std::string* error) const;

    const FormulaNode* root() const { return root_.get(); }

private:
    std::unique_ptr<FormulaNode> root_;
};

// Day numbers: 1899-12-30 is 2415018 (one less than the Julian Day Number).
int64_t day_number(int year, int month, int day);  // -1 when no valid date
void day_to_date(int64_t day_number, int* year, int* month, int* day);

}  // namespace zvk::prneng
