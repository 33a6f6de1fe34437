#include "StopReason.h"

namespace chart {

const char *StopReasonText(TStopReason reason) {
    switch (reason) {
    case TStopReason::ThirdTab: return "a third TAB (a point is x TAB y TAB colour)";
    case TStopReason::OneTab: return "one TAB only (a point is x TAB y TAB colour)";
    case TStopReason::NoTab: return "no TAB (a point is x TAB y TAB colour)";
    case TStopReason::EmptyLine: return "an empty line";
    case TStopReason::BadX: return "x is not a number";
    case TStopReason::BadY: return "y is not a number";
    case TStopReason::Changed: return "the file changed while it was read";
    default: return "a malformed line";
    }
}

} // namespace chart
