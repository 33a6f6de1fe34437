// The commands of `stage` that live outside main.cpp, and the exit codes they share.
#pragma once

#include <string>
#include <vector>

#include "GLDevice.h"
#include "Scene.h"

namespace host {

enum Exit { Success = 0, RuntimeFailure = 1, BadUsage = 2 };

// A command line stage cannot run: prints one line with `message` and a pointer to the
// help of `command` (with a trailing blank, or "" for stage's own); gives BadUsage.
int UsageError(const std::string &message, const char *command);

// stage convert TABLE -o POINTFILE x=COLUMN y=COLUMN [color=#RRGGBBAA] [sep=C] [decimal=C]
int ConvertCommand(const std::vector<std::string> &args);
extern const char *ConvertHelp;

// stage preview SCENE [--samples N] [--size WxH] [--chart PATH] [--camera PATH]
int PreviewCommand(const std::vector<std::string> &args);

// stage batch local|submit|plan|part|collect|status ...
int BatchCommand(const std::vector<std::string> &args);
extern const char *BatchHelp;

// The folder of the stage program, with a trailing '/'.
std::string ProgramFolder();
// The device of a scene, multisampled as the scene or the command line asks; the default
// takes what the driver offers when that is less.
layer::GLDevice *MakeDevice(const Scene &scene, std::string &error);

} // namespace host
