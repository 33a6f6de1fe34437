// The file steps of a batch, each safe to repeat: folders made, files written whole under a
// temporary name and renamed, parts cleared, finished files linked into their place.
#pragma once

#include <string>
#include <vector>

namespace host::batch {

// Makes `root` + each name (a missing folder, made with its parents); false with `error`.
bool MakeFolders(const std::string &root, const std::vector<std::string> &names, std::string &error);
// Writes `text` to `path` through a new file renamed into place.
bool WriteWhole(const std::string &path, const std::string &text, std::string &error);
// The text of a file, "" when it cannot be read.
std::string ReadWhole(const std::string &path);
// Removes a file or a folder with everything in it; a missing one is no error.
void RemoveTree(const std::string &path);
// Removes every part of the batch in `dir` and its result, keeping the logs.
void ClearParts(const std::string &dir);
// The names of the files in `folder`, sorted.
std::vector<std::string> ListFiles(const std::string &folder);
// Puts the file `from` at `to`, replacing what is there: a hard link where both are on one
// file system (no copy), else a copy; either way through a temporary name beside `to`, so
// `to` is never half-written.
bool PlaceFile(const std::string &from, const std::string &to, std::string &error);
// A name beside `path` that no other process takes: PATH's folder, "." + its name + ".HOST-PID" + `ext`.
std::string TemporaryBeside(const std::string &path, const std::string &ext = "");

} // namespace host::batch
