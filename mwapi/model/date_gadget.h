// The date gadget (ZDATE): a calendar date in up to three fields (day,
// month, year) with a spin pair beside them.  Its attributes (VALUE as
// "dd/mm/yyyy", ZDATEFORMAT for the order and looks of the fields, ZMONTHS
// for the month names, the common titled-gadget ones), its five events,
// and what the fields do, display-free: what each field shows, a step of
// a field (the arrow keys and the spin buttons) carrying into the
// neighbouring fields at the ends of a month or year, and a field's typed
// digits taken into VALUE as the field is left.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/gadget.h"
#include "mwapi/values/date_values.h"

namespace zvk::mw {

class MeZDate : public MeTitledGadget {
  public:
    enum Field : int { kDay = 0, kMonth = 1, kYear = 2 };

    MeZDate(MElementRef self, MElementRef parent);
    // The presentation goes while the date and its format are still
    // there: its window, told of the focus as it goes, reads them.
    ~MeZDate() override;

    bool SpecialSet(int id, std::string_view text, bool* ok) override;
    bool SpecialGet(int id, std::string& out) override;
    bool SpecialKill(int id) override;

    MDateValue& Date() { return date_; }
    MDateFormatValue& Format() { return format_; }
    MMonthNamesValue& Months() { return months_; }
    // The field of a ZDATEFORMAT position's code (-1 for an empty one).
    static int FieldOfCode(int32_t code);

    // What the fields hold now: what they show, or the user's typing.
    std::array<std::string, 3> texts;
    // What a field shows of VALUE: the day without a leading zero, the
    // month's name (its first three characters with the abbreviated
    // look), the year (its last two digits with the two-digit look).
    std::string Shown(int field) const;
    void Show(int field) { texts[std::size_t(field)] = Shown(field); }
    void ShowAll();
    // A field's text as a number: its first four characters' leading
    // digits, 0 when there are none.
    int FieldNumber(int field) const;
    // The year the year field's text stands for: with the two-digit look a
    // number below 100 in the stored year's century, any other number as
    // it is (held to 1000..9999 as it is taken).
    int TypedYear() const;

    // The user steps a field up or down by `count` (the month by one
    // whatever the count): the day and year from what their field holds,
    // the month from VALUE, carrying into the month and year at the ends.
    // Nothing happens without CANCHANGE.  Answers how many SELECT events
    // the step fires (one for each field whose value changed).
    int Step(int field, bool up, int count);
    // The user leaves a field: its typed number becomes the day (held to
    // the month) or the year (TypedYear held to 1000..9999, the day
    // following the new year).
    void Commit(int field);
    // A field's text changed by the user's hand: CHANGED is 1 while
    // events fire (not applied again).
    void OnUserEdit();

  private:
    // VALUE's text follows the date the fields changed, not applied again.
    void KeepDate();
    int StepDay(bool up, int count);
    int StepMonth(bool up);
    int StepYear(bool up, int count);

    MDateValue date_;
    MMonthNamesValue months_;
    MDateFormatValue format_;
};

std::unique_ptr<MEntity> MakeZDateEntity(MElementRef self, MElementRef parent);

}  // namespace zvk::mw
