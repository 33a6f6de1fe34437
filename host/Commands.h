// The commands of `stage` that live outside main.cpp, and the exit codes they share.
#pragma once

#include <string>
#include <vector>

namespace host {

enum Exit { Success = 0, RuntimeFailure = 1, BadUsage = 2 };

// stage convert TABLE -o POINTFILE x=COLUMN y=COLUMN [color=#RRGGBBAA] [sep=C] [decimal=C]
int ConvertCommand(const std::vector<std::string> &args);
extern const char *ConvertHelp;

} // namespace host
