// A point file opened for reading, behind the platform: the one place the chart plug-in
// opens data files. Windows opens with read sharing only; POSIX opens without blocking (a
// FIFO at the path cannot stall the host) and takes a shared lock against writers.
#pragma once

#include <cstdint>

#include "PluginAllocator.h"
#include "PointReader.h"

namespace chart {

enum class TOpenResult : uint8_t { Opened, Nothing, Failed };

class TPointFile : public TPointSource {
  public:
    TPointFile() = default;
    ~TPointFile() override;
    TPointFile(const TPointFile &) = delete;
    TPointFile &operator=(const TPointFile &) = delete;

    // Nothing: nothing to load (no file, a folder, not a plain file). Failed: a file is
    // there but cannot be opened (a socket, no permission); the failure is a value, so that
    // it costs no allocation.
    TOpenResult Open(const framework::PluginString &path);
    size_t Read(int64_t at, char *to, size_t count) override;

  private:
    intptr_t Handle = -1; // the platform's file handle or descriptor; -1 when none
};

} // namespace chart
