// The values of one column of a table: numbers with the table's decimal separator, or dates
// and times, which become fractional years (Dates.h). What a column holds is decided by its
// values: ISO 8601 dates are dates wherever they stand; YYYYMMDD is a date when the column's
// first value is one (a column of numbers that meets one warns instead); a `date=FORMAT`
// reads the column's dates in that format, and `date=number` reads numbers only.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Empty, NA, N/A, NaN, nan, null, NULL: a missing value, whose row is skipped.
bool IsMissing(std::string_view value);

// Writes the shortest text of `v` as a float that reads back the same (as a double, when
// `exact`), with `decimal` before its fraction, at `to` (room for 48 characters); gives its end.
char *WriteNumber(char *to, double v, char decimal, bool exact = false);

// Writes `field` (a number whose text ColumnReader::WritesAsRead says is the float writer's) with
// `decimal` for its decimal separator `fieldDecimal`: what WriteNumber would write for its
// value, without formatting the float again. Gives the end.
char *WriteFieldText(char *to, std::string_view field, char fieldDecimal, char decimal);

class ColumnReader {
  public:
    // `dates`: "" (ISO and YYYYMMDD), "number" or a format; `compact`: YYYYMMDD may be a date.
    ColumnReader(char decimal, std::string dates, bool compact);
    // The value of `field` (trimmed, not missing); false with why it is neither.
    bool Read(std::string_view field, double &value, std::string &why);
    bool HoldsDates() const { return Kind == Holds::Dates; }
    // Whether the last value read was a number whose text is what WriteNumber writes for it
    // (a plain decimal of up to six significant digits, as the float writer has it), so that
    // WriteFieldText may write it as it stands.
    bool WritesAsRead() const { return AsWritten; }
    // A warning for a column of numbers one of whose values looks like a date YYYYMMDD (""
    // when there is none), naming the option that reads them as dates. `name` is the column's
    // header, for the text only: what the column holds is decided by its values alone.
    std::string Warning(const std::string &name) const;
    // The form of the column's dates, for --verbose: "ISO 8601", "YYYYMMDD" or the format.
    std::string DateForm() const { return Form; }
    // Whether `other` holds what this one does (numbers, dates or not known yet): then a value
    // reads the same with either.
    bool SameKind(const ColumnReader &other) const { return Kind == other.Kind; }
    // Takes the state of `later`, a copy of this reader that read on from where this one is:
    // what it holds, and the date form and date-like number where this one has none.
    void Follow(const ColumnReader &later) {
        Kind = later.Kind;
        if (Form.empty()) Form = later.Form;
        if (DateLikeNumber.empty()) DateLikeNumber = later.DateLikeNumber;
    }

  private:
    enum class Holds { Unknown, Numbers, Dates };
    bool ReadDate(std::string_view field, double &value);
    bool ReadNumber(std::string_view field, double &value);
    std::string Hint(const std::string &field) const;

    const char Decimal;
    const std::string Format; // "", "number" or a date format
    const bool Compact;
    const bool NumbersOnly, Formatted; // date=number; date=FORMAT
    Holds Kind = Holds::Unknown;
    bool AsWritten = false;
    std::string Form;
    std::string DateLikeNumber; // the first number that looked like a date YYYYMMDD
};

// A date format that reads `field` ("" when no guess fits), for messages: 19-Sep-03 gives
// %d-%b-%y.
std::string GuessDateFormat(const std::string &field);

} // namespace host
