// The user's decimal and thousands separators, read once when the library loads (the
// user's locale on Linux, without touching the process's locale; the user's regional
// settings on Windows). Used by the point-file numbers and the axis labels.
#pragma once

namespace chart {

struct TRegional {
    char Decimal[8];   // zero-terminated, "." when the locale says nothing
    char Thousands[8]; // zero-terminated, "" when there is none
};

const TRegional &Regional();
// Reads the separators from the environment; runs once at library load.
void ReadRegional();

} // namespace chart
