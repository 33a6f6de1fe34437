#include "PointRebase.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "DataConvert.h"
#include "PointReader.h"
#include "TableFile.h"

namespace host {

namespace {

// A line without its CR LF as a point; false where the plug-in would stop.
bool ReadLine(std::string_view line, PointLine &point) {
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return false;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) return false;
    if (!chart::ParseNumber(line.substr(0, tab1), point.X) ||
        !chart::ParseNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), point.Y))
        return false;
    point.Rest = line.substr(tab2);
    return true;
}

// Calls `each` with every point line in order; gives the offset of the first byte not taken
// (the line that stops the plug-in, or bytes no CR LF ends).
template <typename Each> size_t WalkLines(std::string_view text, Each each) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) break;
        PointLine point;
        if (!ReadLine(text.substr(at, end - at), point)) break;
        point.Whole = text.substr(at, end + 2 - at);
        each(point);
        at = end + 2;
    }
    return at;
}

} // namespace

size_t WalkPointLines(std::string_view text, const std::function<void(const PointLine &)> &each) {
    return WalkLines(text, each);
}

void PointExtent::Add(double x, double y) {
    if (Empty) {
        XMin = XMax = x, YMin = YMax = y, Empty = false;
        return;
    }
    XMin = x < XMin ? x : XMin, XMax = x > XMax ? x : XMax;
    YMin = y < YMin ? y : YMin, YMax = y > YMax ? y : YMax;
}

bool ScanPointExtent(const std::string &path, PointExtent &extent, std::string &error) {
    TableFile file(path);
    if (!file.Ok()) return error = path + ": " + file.Error(), false;
    WalkLines(file.Text(), [&](const PointLine &p) { extent.Add(p.X, p.Y); });
    return true;
}

bool RebasePointFile(const std::string &path, linova_axis_frame x, linova_axis_frame y, std::string &written,
                     std::string &error) {
    return MapPointFile(
        path, "-local", [x](double v) { return linova_frame_local(x, v); }, [y](double v) { return linova_frame_local(y, v); },
        true, written, error);
}

bool MapPointFile(const std::string &path, const std::string &suffix, const ValueMap &x, const ValueMap &y, bool floats,
                  std::string &written, std::string &error) {
    TableFile file(path);
    if (!file.Ok()) return error = path + ": " + file.Error(), false;
    written = NewDataFile(std::filesystem::path(path).stem().string() + suffix + ".txt", error);
    if (written.empty()) return false;
    std::FILE *out = std::fopen(written.c_str(), "wb");
    if (out == nullptr) return error = "cannot write " + written + ": " + std::strerror(errno), false;
    std::string block;
    block.reserve(1 << 20);
    bool ok = true;
    auto flush = [&] {
        ok = ok && std::fwrite(block.data(), 1, block.size(), out) == block.size();
        block.clear();
    };
    const std::string_view text = file.Text();
    const size_t rest = WalkLines(text, [&](const PointLine &p) {
        char number[48];
        for (const auto &[value, map] : {std::make_pair(p.X, &x), std::make_pair(p.Y, &y)}) {
            const double mapped = (*map)(value);
            char *end = floats ? std::to_chars(number, number + sizeof number, static_cast<float>(mapped)).ptr
                               : std::to_chars(number, number + sizeof number, mapped).ptr;
            block.append(number, end);
            block += '\t';
        }
        block.pop_back();
        block.append(p.Rest);
        block += "\r\n";
        if (block.size() >= (1 << 20) - 128) flush();
    });
    block.append(text.substr(rest));
    flush();
    if (std::fclose(out) != 0) ok = false;
    if (!ok) return error = "cannot write " + written, false;
    return true;
}

} // namespace host
