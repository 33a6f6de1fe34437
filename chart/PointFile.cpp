#include "PointFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "PluginCore.h"
#include "StopReason.h"

using namespace framework;

namespace chart {

TOpenResult ReadPointFile(const PluginString &path, float z, PluginVector<TColorVertex> &points, TReadReport *report) {
    TPointFile file;
    const TOpenResult opened = file.Open(path);
    if (opened == TOpenResult::Opened) ReadPoints(file, z, points, report);
    return opened;
}

namespace {

// Makes PointBuffer hold exactly the line's points, or be absent (then nothing is drawn).
void RebuildPointBuffer(TLinova_Line &line) {
    ReleaseRef(line.PointBuffer);
    const uint64_t bytes = static_cast<uint64_t>(line.Points.size()) * sizeof(TColorVertex);
    if (bytes == 0 || bytes > UINT32_MAX || State.Device == nullptr) return;
    State.Device->CreateVertexBuffer(static_cast<UINT>(bytes), D3DUSAGE_WRITEONLY, ChartFVF, D3DPOOL_DEFAULT, &line.PointBuffer,
                               nullptr);
    void *data = nullptr;
    if (line.PointBuffer == nullptr) return;
    if (line.PointBuffer->Lock(0, static_cast<UINT>(bytes), &data, 0) < 0 || data == nullptr) {
        ReleaseRef(line.PointBuffer); // a buffer that could not be filled would draw garbage
        return;
    }
    std::memcpy(data, line.Points.data(), static_cast<size_t>(bytes));
    line.PointBuffer->Unlock();
}

// Why a load did not read its whole file, for LastError; the command itself succeeded as far
// as it went, so nothing is thrown.
void NoteIncompleteLoad(const PluginString &path, const TReadReport *report, size_t loaded) {
    char message[512]; // LastError keeps as much
    const int pathLength = static_cast<int>(std::min<size_t>(path.size(), 300));
    if (report == nullptr)
        std::snprintf(message, sizeof message, "No point file at \"%.*s\"", pathLength, path.data());
    else
        std::snprintf(message, sizeof message, "Line %zu of \"%.*s\" stops the load: %s", loaded + 1, pathLength,
                      path.data(), StopReasonText(report->Reason));
    SetLastError(message);
}

} // namespace

void LoadPointFile(TLinova_Line &line, const PluginString &path) {
    const size_t before = line.Points.size();
    TReadReport report;
    try {
        switch (ReadPointFile(path, line.Chart->PlotZ, line.Points, &report)) {
        case TOpenResult::Opened: break;
        case TOpenResult::Nothing: return NoteIncompleteLoad(path, nullptr, 0);
        case TOpenResult::Failed: SetLastError("Unable to open file \"", path.c_str(), "\""); return;
        }
    } catch (...) {
        line.Points.resize(before); // the buffer still holds exactly these
        throw;
    }
    RebuildPointBuffer(line);
    if (report.Stopped) NoteIncompleteLoad(path, &report, line.Points.size() - before);
}

} // namespace chart
