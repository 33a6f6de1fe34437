// Line data files: resolving a file name against the host's base folder, and loading a
// file's points (x TAB y TAB RRGGBBAA, lines ended by CR LF) into a chart line.
#pragma once

#include <cstdint>
#include <string_view>

#include "Linova.h"
#include "PluginAllocator.h"

namespace chart {

// The delimiter ResolvePath inserts: '/' when the base path holds one, '\' otherwise.
extern char PathDelimiter;

bool HasDriveColon(std::string_view text);
// A path that names its own root: one with a drive colon, and on POSIX systems also one
// that starts with '/'. Such a file name is taken as it stands; such a base path is not
// joined to the host executable's folder.
bool IsRooted(std::string_view text);
void ChooseDelimiter(std::string_view basePath);
void StripLastDir(framework::PluginString &path);
void ResolvePath(std::string_view basePath, std::string_view fileName, framework::PluginString &result);
// The folder of the host's executable, with its last delimiter.
framework::PluginString HostExecutableFolder();

uint8_t HexDigit(char c);
uint32_t HexToColor(std::string_view text);
// A point-file number with the regional separators; false when the field is not a number.
bool ParseNumber(std::string_view field, float &value);

// Why a load ended before the end of the file.
enum class TStopReason : uint8_t {
    None,
    ThirdTab,  // a third TAB on a line (also what LF-only line ends lead to)
    OneTab,    // a line with one TAB only
    NoTab,     // a line without TAB
    EmptyLine, // an empty line
    BadX,      // field 1 is no number
    BadY,      // field 2 is no number
};

struct TReadReport {
    uint64_t FileSize = 0;
    bool Stopped = false;  // a malformed line ended the load
    TStopReason Reason = TStopReason::None;
    uint64_t LineStart = 0;  // byte offset of the line that ended the load, or after the last point
    uint64_t UnreadTail = 0; // bytes after the last point that no CR ended (not read)
};

// Appends the points of the file at `path` to `points`, each with depth z, by the
// format's rules. False when there is nothing to read (no file, a folder); throws when the
// file cannot be opened. `report`, when given, says where and why the load ended.
bool ReadPointFile(const framework::PluginString &path, float z, framework::PluginVector<TColorVertex> &points,
                   TReadReport *report);

// Appends the points of the file at `path` to the line and rebuilds its PointBuffer. A
// missing file or a folder changes nothing; a file that cannot be opened raises
// "Unable to open file \"path\"". The load stops at the first malformed line, keeping
// the whole points before it.
void LoadPointFile(TLinova_Line &line, const framework::PluginString &path);

} // namespace chart
