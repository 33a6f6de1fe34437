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
// The path is given whole (SetLastError keeps it so as far as any openable path goes).
void NoteIncompleteLoad(const PluginString &path, const TReadReport *report, size_t loaded) {
    char prefix[64], suffix[128];
    if (report == nullptr) {
        SetLastError("No point file at \"", path.c_str(), "\"");
    } else {
        std::snprintf(prefix, sizeof prefix, "Line %zu of \"", loaded + 1);
        std::snprintf(suffix, sizeof suffix, "\" stops the load: %s", StopReasonText(report->Reason));
        SetLastError(prefix, path.c_str(), suffix);
    }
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
