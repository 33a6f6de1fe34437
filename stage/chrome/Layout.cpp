#include "Layout.h"

#include <algorithm>
#include <cmath>

namespace host::chrome {

std::map<std::string, PixelRect> ArrangeCells(const Looks &looks, const std::vector<std::string> &charts,
                                              unsigned width, unsigned height) {
    std::map<std::string, PixelRect> cells;
    std::vector<std::string> grid;
    for (const std::string &name : charts) {
        auto it = looks.Charts.find(name);
        if (it == looks.Charts.end()) continue;
        const ChartLook &c = it->second;
        if (!c.Placed) {
            grid.push_back(name);
            continue;
        }
        PixelRect r;
        r.Left = c.Left.Pixels(width);
        r.Top = c.Top.Pixels(height);
        r.Right = r.Left + c.Width.Pixels(width);
        r.Bottom = r.Top + c.Height.Pixels(height);
        cells[name] = r;
    }
    if (grid.empty()) return cells;
    const unsigned n = static_cast<unsigned>(grid.size());
    const unsigned columns = looks.Columns != 0 ? std::min(looks.Columns, n)
                             : n <= 3             ? n
                                                  : static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(n))));
    const unsigned rows = (n + columns - 1) / columns;
    const double marginX = looks.Margin.Pixels(width), marginY = looks.Margin.Pixels(height);
    const double gapX = looks.Gap.Pixels(width), gapY = looks.Gap.Pixels(height);
    const double cellW = (width - 2 * marginX - (columns - 1) * gapX) / columns;
    const double cellH = (height - 2 * marginY - (rows - 1) * gapY) / rows;
    for (unsigned i = 0; i < n; ++i) {
        PixelRect r;
        r.Left = marginX + (i % columns) * (cellW + gapX);
        r.Top = marginY + (i / columns) * (cellH + gapY);
        r.Right = r.Left + cellW;
        r.Bottom = r.Top + cellH;
        cells[grid[i]] = r;
    }
    return cells;
}

PixelRect PlotInside(const PixelRect &cell, const Margins &m) {
    PixelRect p{cell.Left + m.Left, cell.Top + m.Top, cell.Right - m.Right, cell.Bottom - m.Bottom};
    // Pixel edges, so the axis lines and the plot's edge fall on whole pixels.
    p.Left = std::round(p.Left), p.Top = std::round(p.Top), p.Right = std::round(p.Right), p.Bottom = std::round(p.Bottom);
    if (p.Right < p.Left + 8) p.Right = p.Left + 8;
    if (p.Bottom < p.Top + 8) p.Bottom = p.Top + 8;
    return p;
}

SceneRect SceneRectOf(const PixelRect &plot, unsigned width, unsigned height) {
    const double unit = height / 2.0; // pixels per scene unit
    return {static_cast<float>((height / 2.0 - plot.Top) / unit), static_cast<float>((plot.Left - width / 2.0) / unit),
            static_cast<float>(plot.Width() / unit), static_cast<float>(plot.Height() / unit)};
}

} // namespace host::chrome
