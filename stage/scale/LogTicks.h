// Ticks and labels of a log axis. Its values are log10 of the user's, so a tick stands where
// log10 puts it, and its label shows the user's value: 1, 2, 5, 10, 20, 50, 100 ... on an
// axis of a few decades; 1, 10, 100, 1k, 10k ... (or every second, fifth, tenth power) on a wide
// one; and on a range narrower than a decade or two, steps within each decade (10, 20, 30 ...
// or 10, 15, 20 ...). The finest of these whose ticks stand apart by the spacing the labels
// need is the one shown, by the rule of linear axes (Ticks.h), which fades from one to the next.
#pragma once

#include <cstddef>
#include <vector>

#include "chrome/Ticks.h"

namespace host::chrome {

// The step a log axis wants at this range (in decades) and size; `step=` given counts
// decades between ticks (a whole number, at least 1).
TickStep LogWantedStep(const TickRequest &request);
// The ticks of a log step in [lo, hi] (log10 values), in increasing order; none when more
// than `most` decades would be walked.
void LogTickValues(const TickStep &step, double lo, double hi, size_t most, std::vector<double> &out);
// The shortest distance between neighbouring ticks of the step, in decades.
double LogNominal(const TickStep &step);
// Where a range's end at `value` snaps to, down or up: a round value of a grid one level finer
// than the step's ticks (their gaps are uneven, so the next tick may be far).
double LogSnap(const TickStep &step, double value, bool down);
// The user's value of a tick at `value` (log10), and the precision its label needs.
double LogTickUser(double value, const TickStep &step, double &precision);

} // namespace host::chrome
