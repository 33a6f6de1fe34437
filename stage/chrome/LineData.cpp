#include "LineData.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "PointReader.h"

namespace host::chrome {

namespace {

class StreamSource : public chart::TPointSource {
  public:
    explicit StreamSource(const std::string &path) : File(path, std::ios::binary) {
        if (File) {
            File.seekg(0, std::ios::end);
            Size = static_cast<int64_t>(File.tellg());
        }
    }
    bool Ok() const { return static_cast<bool>(File) && Size >= 0; }
    size_t Read(int64_t at, char *to, size_t count) override {
        File.clear();
        File.seekg(at);
        File.read(to, static_cast<std::streamsize>(count));
        return static_cast<size_t>(File.gcount());
    }

  private:
    std::ifstream File;
};

} // namespace

bool LineData::Load(const std::string &path) {
    StreamSource source(path);
    if (!source.Ok()) return false;
    framework::PluginVector<chart::TColorVertex> points;
    try {
        chart::ReadPoints(source, 0, points, nullptr);
    } catch (...) {
        return false; // memory ran out: the chart goes without what the data would add
    }
    if (X.empty() && !points.empty()) Color = points[0].Color;
    const size_t before = X.size();
    X.reserve(X.size() + points.size());
    Y.reserve(Y.size() + points.size());
    for (const chart::TColorVertex &p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
        X.push_back(p.X);
        Y.push_back(p.Y);
    }
    Summarise(before);
    return true;
}

// The points from `from` on added to the summaries (a line broken at its gaps loads run by run).
void LineData::Summarise(size_t from) {
    for (size_t i = from; i < X.size(); ++i) {
        XAll.Add(X[i]);
        YAll.Add(Y[i]);
        if (i > 0 && X[i] < X[i - 1]) Sorted = false;
        if (i % BlockPoints == 0) Blocks.emplace_back();
        Blocks.back().Add(Y[i]);
    }
}

Extent LineData::YBetween(double from, double to) const {
    Extent e;
    if (!Sorted) {
        for (size_t i = 0; i < X.size(); ++i)
            if (X[i] >= from && X[i] <= to) e.Add(Y[i]);
        return e;
    }
    size_t i = static_cast<size_t>(std::lower_bound(X.begin(), X.end(), from) - X.begin());
    const size_t end = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), to) - X.begin());
    for (; i < end && i % BlockPoints != 0; ++i) e.Add(Y[i]);
    for (; i + BlockPoints <= end; i += BlockPoints) e.Add(Blocks[i / BlockPoints]);
    for (; i < end; ++i) e.Add(Y[i]);
    return e;
}

bool LineData::LastUpTo(double x, double &px, double &py) const {
    size_t at = X.size();
    if (Sorted) {
        at = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), x) - X.begin());
        if (at == 0) return false;
        --at;
    } else {
        for (size_t i = X.size(); i-- > 0;)
            if (X[i] <= x) {
                at = i;
                break;
            }
        if (at == X.size()) return false;
    }
    px = X[at], py = Y[at];
    return true;
}

bool LineData::YAt(double x, double &y) const {
    if (X.empty() || !(x >= XAll.Min && x <= XAll.Max)) return false;
    double px = 0;
    if (!Sorted) return LastUpTo(x, px, y);
    const size_t after = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), x) - X.begin());
    if (after == 0) return false;
    const size_t at = after - 1;
    y = Y[at];
    if (after < X.size() && X[after] > X[at]) y += (Y[after] - Y[at]) * (x - X[at]) / (X[after] - X[at]);
    return true;
}

} // namespace host::chrome
