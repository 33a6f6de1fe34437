// A progress bar on stderr while a long table is converted: shown when stderr is a terminal
// and bars are on (stage render without --quiet, stage convert), once the load has taken
// half a second; cleared when the load ends.
#pragma once

#include <string>

#include "DataConvert.h"

namespace host {

// Off until a command turns it on.
void ShowLoadProgress(bool show);
// The progress callback for a load of `name`; does nothing when bars are off.
TableProgress TableProgressBar(const std::string &name);

} // namespace host
