// Resolving a point file's name against the host's base path: drive colons, leading
// delimiters, '..' pairs that strip folders, and the host executable's folder for base
// paths that name no root.
#pragma once

#include <string_view>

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

} // namespace chart
