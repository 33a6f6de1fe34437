// Scene scripts: the readable text that drives the chart and camera plug-ins in `stage`.
// A script is parsed into timed entries, each one command block for one plug-in; names
// of charts, lines and camera slots stay names here and become handles when it runs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LocalFrame.h"
#include "annotate/Annotations.h"
#include "chrome/Look.h"

namespace host {

enum class Plugin : uint8_t { Chart, Camera };

// What a load says and found about its points, for the passes after reading that break a
// line at its gaps (gaps/LineBreaks.h) and put its values on a log axis (scale/LogScale.h).
struct LoadFacts {
    std::vector<size_t> Breaks; // points (from 0) before which a row with a missing value stood
    double Gap = 0;             // gap=: neighbours further apart along x than this break the line; 0 none
    bool GapInDays = false;     // Gap counts days between dates (x being fractional years)
    std::string Below[2];       // where a table's first x and y at or below 0 stand ("t.csv:5:2"), or ""
};

struct SceneEntry {
    uint32_t Time = 0;          // host time in milliseconds at which it is sent
    Plugin Target = Plugin::Chart;
    std::vector<uint8_t> Block; // the command block
    std::string HandleOf;       // a name whose handle goes into bytes 2..5, or ""
    std::string Defines;        // a name that takes the handle the command answers, or ""
    int Line = 0;               // where in the script it stands
    std::string Source;         // the script line, for messages
    std::vector<double> Values; // a range's xmin, xmax, ymin, ymax as written (the block holds floats)
    std::string DataFile;       // a load's file as messages name it, where the block names a copy of it
    LoadFacts Load;             // a load's
};

// The local frame of a laid-out chart's axes: the numbers the plug-in is sent are
// (value - origin) / unit of the user's (LocalFrame.h).
struct ChartFrame {
    linova_axis_frame X{0.0, 1.0}, Y{0.0, 1.0};
};

struct SceneError {
    int Line, Column;
    std::string Message;
};

struct Scene {
    std::string Path;   // the script's file, "" when parsed from text
    std::string Folder; // its folder with a trailing '/', against which point files are found
    unsigned Width = 1280, Height = 720;
    double Fps = 30;
    uint32_t Duration = 5000; // milliseconds
    uint32_t Background = 0xFF000000; // ARGB
    unsigned Samples = 0; // samples a pixel (1, 2, 4 or 8) the device is made with; 0: DefaultSamples
    bool Antialias = true; // with one sample a pixel, lines are drawn antialiased
    std::vector<SceneEntry> Entries;  // in the order they are sent
    std::vector<std::string> DataFiles; // the point and table files it loads, as the scene names them
    std::vector<SceneError> Errors;   // every error found, in script order
    std::vector<std::string> Warnings; // "file:line:column: warning: ..." lines, such as dates read as numbers
    std::vector<std::string> Notes;    // what loads found rather than were told (a table's separators), for --verbose
    // The chart layer stage draws: layout, axes, titles, legends, autoscaling. Looks.Charts
    // holds the charts laid out in the frame (all charts, unless the scene moves the main
    // camera, says "layout none" or moves the chart itself).
    chrome::Looks Looks;
    annotate::Annotations Annotations; // notes, markers, bands, reference lines, counters of laid-out charts
    std::set<std::string> DateLines; // lines whose x values are dates, as fractional years
    // The plug-in lines that carry the second and later runs of a line broken at its gaps, and
    // the scene's line each belongs to (gaps/LineBreaks.h): every statement on the line goes
    // to each of them, and the chart layer shows them as that one line.
    std::map<std::string, std::string> LineParts;
    // Laid-out charts whose points, ranges and offsets reach the plug-in in a local frame, so
    // that it places them exactly (LocalFrames.h); the others' numbers go as written.
    std::map<std::string, ChartFrame> Frames;
    ChartFrame FrameOf(const std::string &chart) const {
        auto it = Frames.find(chart);
        return it == Frames.end() ? ChartFrame{} : it->second;
    }

    bool Ok() const { return Errors.empty(); }
    // "file:line:column: message" lines, one per error.
    std::string ErrorText() const;
    // Number of frames of the scene and the host time of frame k.
    unsigned FrameCount() const;
    uint32_t FrameTime(unsigned k) const;
};

// Settings from the command line that win over the script's own.
struct SceneOverrides {
    unsigned Width = 0, Height = 0; // 0: the script's
    double Fps = 0;                 // 0: the script's
    unsigned Samples = 0;           // 0: the script's
    int Antialias = -1;             // 0 or 1; -1: the script's
    std::string Folder;             // the folder point files are found against; "": the script's own
};

// Multisampling when neither the script nor the command line chooses. One sample, with lines
// antialiased by coverage, smooths the 1-pixel lines as a plotting program's are at a small
// cost; 4 samples also smooth the edges of filled shapes (a chart seen at an angle) but cost
// about 20 ms a 1280x720 frame on llvmpipe (docs/performance.md).
constexpr unsigned DefaultSamples = 1;
// 1, 2, 4 or 8.
bool ValidSamples(unsigned samples);

// Parses text alone: no file is read, so a load from a table stays as written.
Scene ParseScene(const std::string &text, const std::string &path = "", const SceneOverrides &overrides = {});
// Reads the file (an unreadable file is an error of the scene) and the tables that load
// statements name, converting them into point files in the private data folder.
Scene LoadScene(const std::string &path, const SceneOverrides &overrides = {});
// The same for a script already read: `text` stands for the file at `path`.
Scene LoadSceneText(const std::string &text, const std::string &path, const SceneOverrides &overrides = {});

// Value parsers shared with the command line.
bool ParseTime(const std::string &text, uint32_t &ms, std::string &error);
// WIDTHxHEIGHT, or the name of a preset: 720p, 1080p, 1440p, 4k (16:9), square (1080x1080),
// portrait (1080x1350, 4:5) and story (1080x1920, 9:16).
bool ParseSize(const std::string &text, unsigned &width, unsigned &height);
struct CanvasPreset {
    const char *Name;
    unsigned Width, Height;
};
const std::vector<CanvasPreset> &CanvasPresets();

} // namespace host
