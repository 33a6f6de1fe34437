#include "LocalFrames.h"

#include <set>
#include <utility>

#include "ChartCommands.h"
#include "EntryBlocks.h"
#include "PointFiles.h"
#include "PointRebase.h"

namespace host {

namespace {

// The user's numbers a chart will show: all of them (its lines' points and its ranges), and
// the narrowest stretch of each axis it shows (a range, or the data when none is narrower).
struct Reach {
    PointExtent All;
    double Near[2][2] = {{0, 0}, {0, 0}}; // x, y: from, to
};

void Narrow(double (&near)[2], double from, double to) {
    if (from > to) std::swap(from, to);
    if (to > from && (near[1] <= near[0] || to - from < near[1] - near[0])) near[0] = from, near[1] = to;
}

Reach ReachOf(Scene &scene, const std::string &chart, const std::set<std::string> &lines) {
    Reach r;
    PointExtent data;
    for (const SceneEntry &e : scene.Entries) {
        const uint16_t code = CodeOf(e);
        if (code == ccLoadLine && lines.count(e.HandleOf)) {
            std::string error;
            if (!ScanPointExtent(ScenePath(scene.Folder, LoadedFile(e)), data, error))
                scene.Errors.push_back({e.Line, 1, error});
        } else if (code == ccSetChartRange && e.HandleOf == chart && e.Values.size() == 4) {
            r.All.Add(e.Values[0], e.Values[2]);
            r.All.Add(e.Values[1], e.Values[3]);
            Narrow(r.Near[0], e.Values[0], e.Values[1]);
            Narrow(r.Near[1], e.Values[2], e.Values[3]);
        }
    }
    if (!data.Empty) {
        r.All.Add(data.XMin, data.YMin);
        r.All.Add(data.XMax, data.YMax);
        Narrow(r.Near[0], data.XMin, data.XMax);
        Narrow(r.Near[1], data.YMin, data.YMax);
    }
    return r;
}

// The chart's blocks with the frame's numbers.
void Rewrite(Scene &scene, const std::string &chart, const std::set<std::string> &lines, const ChartFrame &f) {
    for (SceneEntry &e : scene.Entries) {
        const uint16_t code = CodeOf(e);
        uint8_t *b = e.Block.data();
        if (code == ccLoadLine && lines.count(e.HandleOf)) {
            std::string written, error;
            if (!RebasePointFile(ScenePath(scene.Folder, LoadedFile(e)), f.X, f.Y, written, error)) {
                scene.Errors.push_back({e.Line, 1, error});
                continue;
            }
            if (e.DataFile.empty()) e.DataFile = LoadedFile(e);
            e.Block = LoadBlock(written);
        } else if (code == ccSetChartRange && e.HandleOf == chart && e.Values.size() == 4) {
            BlockPutF32(b + SetChartRangeXMinAt, static_cast<float>(FrameLocal(f.X, e.Values[0])));
            BlockPutF32(b + SetChartRangeXMaxAt, static_cast<float>(FrameLocal(f.X, e.Values[1])));
            BlockPutF32(b + SetChartRangeYMinAt, static_cast<float>(FrameLocal(f.Y, e.Values[2])));
            BlockPutF32(b + SetChartRangeYMaxAt, static_cast<float>(FrameLocal(f.Y, e.Values[3])));
        } else if (code == ccSetLineOffset && lines.count(e.HandleOf) && e.Block.size() >= SetLineOffsetLength) {
            BlockPutF64(b + SetLineOffsetXAt, linova_frame_local_distance(f.X, BlockGetF64(b + SetLineOffsetXAt)));
            BlockPutF64(b + SetLineOffsetYAt, linova_frame_local_distance(f.Y, BlockGetF64(b + SetLineOffsetYAt)));
        }
    }
}

} // namespace

void PlaceInLocalFrames(Scene &scene) {
    for (const auto &[chart, look] : scene.Looks.Charts) {
        std::set<std::string> lines;
        for (const SceneEntry &e : scene.Entries)
            if (CodeOf(e) == ccCreateLine && e.HandleOf == chart && !e.Defines.empty()) lines.insert(e.Defines);
        const Reach r = ReachOf(scene, chart, lines);
        if (r.All.Empty) continue;
        ChartFrame frame;
        frame.X = LocalFrameFor(r.All.XMin, r.All.XMax, r.Near[0][0], r.Near[0][1]);
        frame.Y = LocalFrameFor(r.All.YMin, r.All.YMax, r.Near[1][0], r.Near[1][1]);
        if (linova_frame_is_identity(frame.X) && linova_frame_is_identity(frame.Y)) continue;
        scene.Frames[chart] = frame;
        Rewrite(scene, chart, lines, frame);
    }
}

} // namespace host
