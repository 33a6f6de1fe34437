// Reading a rendered chart from its pixels alone: where its gridlines stand, where a line's
// ink lies, and the axis that the gridlines and the tick values they stand for make. Ink is
// weighed by how much of the colour a pixel holds, so antialiased edges give positions
// finer than a pixel. Positions are pixel indices: the centre of pixel i is i.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PngImage.h"

namespace testing_files {

struct Rgb {
    int R, G, B;
};

inline Rgb PixelAt(const Image &image, unsigned x, unsigned y) {
    const uint32_t p = image.At(x, y);
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
}

// How much pure red a pixel over white or light grey holds, 0..1.
inline double Redness(const Image &image, unsigned x, unsigned y) {
    const Rgb p = PixelAt(image, x, y);
    const double r = (p.R - (p.G + p.B) / 2.0) / 255.0;
    return r > 0.08 ? r : 0.0;
}

// How dark a neutral grey pixel is, 0..1; 0 for a coloured one.
inline double Greyness(const Image &image, unsigned x, unsigned y) {
    const Rgb p = PixelAt(image, x, y);
    if (std::abs(p.R - p.G) > 6 || std::abs(p.G - p.B) > 6) return 0.0;
    return (255 - p.R) / 255.0;
}

// The centres of the gridlines across a band of the image: vertical ones (columns that are
// grey in nearly every row of rows [from, to)) or horizontal ones (rows grey in nearly every
// column of columns [from, to)), each the darkness-weighted centre of its run of lines.
inline std::vector<double> GridLines(const Image &image, bool vertical, unsigned from, unsigned to) {
    const unsigned across = vertical ? image.Width : image.Height;
    std::vector<double> weight(across, 0.0);
    for (unsigned i = 0; i < across; ++i) {
        unsigned grey = 0;
        double dark = 0;
        for (unsigned j = from; j < to; ++j) {
            const double g = vertical ? Greyness(image, i, j) : Greyness(image, j, i);
            if (g > 0.02) ++grey, dark += g;
        }
        if (grey >= (to - from) * 9 / 10) weight[i] = dark;
    }
    struct Run {
        double Centre, Dark;
    };
    std::vector<Run> runs;
    for (unsigned i = 0; i < across;) {
        if (weight[i] == 0) {
            ++i;
            continue;
        }
        double sum = 0, moment = 0;
        for (; i < across && weight[i] > 0; ++i) sum += weight[i], moment += weight[i] * i;
        runs.push_back({moment / sum, sum});
    }
    // An axis line runs through the band too, darker than the gridlines: lines much darker
    // than the typical one are not gridlines.
    std::vector<double> dark;
    for (const Run &r : runs) dark.push_back(r.Dark);
    std::nth_element(dark.begin(), dark.begin() + dark.size() / 2, dark.end());
    std::vector<double> centres;
    for (const Run &r : runs)
        if (r.Dark < 2 * dark[dark.size() / 2]) centres.push_back(r.Centre);
    return centres;
}

// The red-weighted centre of the ink inside a box (columns [x0, x1], rows [y0, y1]), along x
// or y; NaN when there is none.
inline double InkCentre(const Image &image, bool alongX, int x0, int x1, int y0, int y1) {
    double sum = 0, moment = 0;
    for (int y = std::max(0, y0); y <= std::min<int>(y1, image.Height - 1); ++y)
        for (int x = std::max(0, x0); x <= std::min<int>(x1, image.Width - 1); ++x) {
            const double r = Redness(image, x, y);
            sum += r, moment += r * (alongX ? x : y);
        }
    return sum > 0 ? moment / sum : std::nan("");
}

// The measured centre of a cross of red strokes expected about (x, y): its vertical stroke's
// column (rows 9 to 20 pixels above and below the centre) and its horizontal stroke's row
// (columns 9 to 20 pixels left and right).
struct Cross {
    double X, Y;
};

inline Cross MeasureCross(const Image &image, double x, double y) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    const double above = InkCentre(image, true, cx - 6, cx + 6, cy - 20, cy - 9);
    const double below = InkCentre(image, true, cx - 6, cx + 6, cy + 9, cy + 20);
    const double left = InkCentre(image, false, cx - 20, cx - 9, cy - 6, cy + 6);
    const double right = InkCentre(image, false, cx + 9, cx + 20, cy - 6, cy + 6);
    return {(above + below) / 2, (left + right) / 2};
}

// pixel = Offset + Scale * value, fitted to gridlines and the values they stand for.
struct AxisFit {
    double Offset = 0, Scale = 0, Residual = 0; // the largest distance of a gridline from the fit
    double Pixel(double value) const { return Offset + Scale * value; }
};

inline AxisFit FitAxis(const std::vector<double> &values, const std::vector<double> &pixels) {
    // In the values' own middle, so that large values lose nothing to the sums.
    const size_t n = values.size();
    double mv = 0, mp = 0;
    for (size_t i = 0; i < n; ++i) mv += values[i] / n, mp += pixels[i] / n;
    double vv = 0, vp = 0;
    for (size_t i = 0; i < n; ++i) vv += (values[i] - mv) * (values[i] - mv), vp += (values[i] - mv) * (pixels[i] - mp);
    AxisFit fit;
    fit.Scale = vp / vv;
    fit.Offset = mp - fit.Scale * mv;
    for (size_t i = 0; i < n; ++i)
        fit.Residual = std::max(fit.Residual, std::fabs(mp + fit.Scale * (values[i] - mv) - pixels[i]));
    return fit;
}

} // namespace testing_files
