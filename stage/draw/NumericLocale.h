// stage's scenes mean the same on every machine: the chart plug-in reads point-file numbers
// and writes axis labels with the numeric locale it finds in the environment when it loads,
// so stage gives it "C" ('.' as the decimal separator, no thousands separator) and leaves
// every other category of the user's locale as it was.
#pragma once

namespace host {

// Sets LC_NUMERIC=C in the environment (an LC_ALL is spread over the other categories
// first, since it would win). Call before any thread starts and before a plug-in loads.
void UseNeutralNumbers();

} // namespace host
