// The scene's side of a load from a point file: the file is found as the chart plug-in finds
// it, one that is missing or cannot be read is an error of the scene (or, for an optional
// load, no load at all), and a file whose numbers use another decimal separator is
// rewritten for the plug-in, which stage runs with '.' on every machine.
#pragma once

#include <string>

namespace host {

// `file` as the scene names it, found against the scene's `folder` unless absolute.
std::string ScenePath(const std::string &folder, const std::string &file);

// True when `path` is a file that can be opened for reading; otherwise false with `why`:
// "no such file", "a folder, not a file", "not a plain file" (a FIFO, a socket, a device) or
// the system's reason.
bool ReadableFile(const std::string &path, std::string &why);

// Writes the point file at `path`, whose numbers use `decimal`, into the data folder with
// '.' instead (and `decimal` where it had '.', so that what did not read before does not
// read now); gives the new file's path. Only the x and y fields change, line by line, so
// every line keeps its number. False with `error`.
bool RewriteDecimal(const std::string &path, char decimal, std::string &written, std::string &error);

} // namespace host
