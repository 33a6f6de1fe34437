// The points of a chart's lines as stage reads them for itself, with the plug-in's own
// reader: their colour for the legend, their extent for autoscaling, and the extent of the
// part revealed so far for a range that follows the reveal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::chrome {

struct Extent {
    double Min = 0, Max = 0;
    bool Empty = true;
    void Add(double v) {
        if (Empty) Min = Max = v, Empty = false;
        else Min = v < Min ? v : Min, Max = v > Max ? v : Max;
    }
    void Add(const Extent &e) {
        if (!e.Empty) Add(e.Min), Add(e.Max);
    }
};

class LineData {
  public:
    // Appends the points of a point file (as the plug-in reads them); false, with nothing
    // added, when it cannot be opened.
    bool Load(const std::string &path);

    size_t Size() const { return X.size(); }
    const std::vector<float> &Xs() const { return X; }
    const std::vector<float> &Ys() const { return Y; }
    uint32_t FirstColor() const { return Color; } // ARGB, 0 when no point was read
    const Extent &XExtent() const { return XAll; }
    const Extent &YExtent() const { return YAll; }
    // The y extent of the points whose x lies in [from, to].
    Extent YBetween(double from, double to) const;
    // The last point with x at most `x` (the head of a reveal up to x); false when none.
    bool LastUpTo(double x, double &px, double &py) const;
    // The line's y at `x`, straight between the points around it (sorted x; otherwise the last
    // point up to x); false outside the points' x extent.
    bool YAt(double x, double &y) const;

  private:
    void Summarise(size_t from);
    static constexpr size_t BlockPoints = 256;
    std::vector<float> X, Y;
    std::vector<Extent> Blocks; // y extents of each BlockPoints points, for sorted x
    Extent XAll, YAll;
    bool Sorted = true; // x never decreases
    uint32_t Color = 0;
};

} // namespace host::chrome
