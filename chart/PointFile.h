// Line data files in the plug-in: a file found against the host's base folder, read by
// the point reader, and the line's vertex buffer rebuilt to hold exactly its points.
#pragma once

#include <cstdint>
#include <string_view>

#include "FileSource.h"
#include "Linova.h"
#include "PathResolve.h"
#include "PluginAllocator.h"
#include "PointReader.h"

namespace chart {

// Appends the points of the file at `path` to `points` when it opens; otherwise says
// whether there was nothing to read (no file, a folder) or the file could not be opened.
TOpenResult ReadPointFile(const framework::PluginString &path, float z, framework::PluginVector<TColorVertex> &points,
                          TReadReport *report);

// Appends the points of the file at `path` to the line and rebuilds its PointBuffer. A
// missing file or a folder changes nothing; a file that cannot be opened raises
// "Unable to open file \"path\"". The load stops at the first malformed line, keeping
// the whole points before it. A load that fails part-way (memory, the file) leaves the
// line as it was, so its points and its buffer always agree. A load that found no file or
// stopped at a malformed line says so in LastError ("No point file at \"path\"",
// "Line N of \"path\" stops the load: why") without raising: the points before it stay.
void LoadPointFile(TLinova_Line &line, const framework::PluginString &path);

} // namespace chart
