#include "AxisTicks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PluginCore.h"
#include "Regional.h"

using namespace framework;

namespace chart {

namespace {

enum TLabelFormat : uint32_t {
    lfBothBelowLeft = DT_NOCLIP | DT_RIGHT,              // x labels below, y labels left
    lfBelowRight = DT_NOCLIP,                            // x below, y right
    lfAboveLeft = DT_NOCLIP | DT_BOTTOM | DT_RIGHT,      // x above, y left
    lfAboveRight = DT_NOCLIP | DT_BOTTOM,                // x above, y right
};

uint32_t LabelFormatOf(const TLinova &c) {
    if (c.XAxisMode == 2) return c.YAxisMode == 2 ? lfBothBelowLeft : lfBelowRight;
    return c.YAxisMode == 2 ? lfAboveLeft : lfAboveRight;
}

// Removes trailing zeros, then a trailing '.', from text[0..n); gives the new length.
size_t TrimZeros(const char *text, size_t n) {
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') --n;
    return n;
}

// Copies `text` to `out`, with the regional decimal separator in place of '.'.
void WithSeparator(const char *text, size_t n, char *out, size_t size) {
    if (size == 0) return;
    const char *decimal = Regional().Decimal;
    const size_t dl = std::strlen(decimal);
    size_t o = 0;
    for (size_t i = 0; i < n && o + 1 < size; ++i) {
        if (text[i] == '.') {
            for (size_t k = 0; k < dl && o + 1 < size; ++k) out[o++] = decimal[k];
        } else {
            out[o++] = text[i];
        }
    }
    out[o] = '\0';
}

// The digits are written with std::to_chars, which never looks at the process's locale, so
// a host that switched its C locale to a comma one still gets '.' here; the user's own
// separator goes in afterwards.
void Scientific(double v, char *out, size_t size) {
    char text[48];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 1); // "-1.2e+01"
    const char *end = written.ptr;
    const char *e = static_cast<const char *>(std::memchr(text, 'e', static_cast<size_t>(end - text)));
    if (written.ec != std::errc() || e == nullptr) {
        WithSeparator(text, written.ec == std::errc() ? static_cast<size_t>(end - text) : 0, out, size);
        return;
    }
    int exponent = 0;
    const char *digits = e + 1;
    const bool negative = digits < end && *digits == '-';
    if (digits < end && (*digits == '-' || *digits == '+')) ++digits;
    std::from_chars(digits, end, exponent);
    size_t n = TrimZeros(text, static_cast<size_t>(e - text));
    text[n++] = 'E';
    if (negative) text[n++] = '-';
    if (exponent < 10) text[n++] = '0';
    n = static_cast<size_t>(std::to_chars(text + n, text + sizeof text, exponent).ptr - text);
    WithSeparator(text, n, out, size);
}

// Fixed or scientific, as the label of a tick reads.
void Label(double v, char *out, size_t size) {
    if (!std::isfinite(v)) {
        std::snprintf(out, size, "%s", std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF"));
        return;
    }
    // Values from 1000 on put the separator after the third character anyway.
    if ((v != 0 && std::fabs(v) < 0.00001) || std::fabs(v) >= 1000.0) return Scientific(v, out, size);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2);
    size_t n = static_cast<size_t>(written.ptr - text);
    const char *point = static_cast<const char *>(std::memchr(text, '.', n));
    if (written.ec != std::errc() || point == nullptr) return Scientific(v, out, size);
    const size_t separator = static_cast<size_t>(point - text) + 1; // 1-based
    if (separator > 3) return Scientific(v, out, size); // "-12.00", "100.00"
    const size_t keep = text[0] == '-' ? 4 : 3;
    if (n > keep && separator < keep) n = keep;
    WithSeparator(text, TrimZeros(text, n), out, size);
}

bool RoundToInt(float v, LONG &out) {
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9f) return false;
    out = static_cast<LONG>(std::lrint(v));
    return true;
}

// The first tick: the step times the 32-bit ceiling of min / step. False when there is
// no sensible first tick (a step that is not positive and finite, or a quotient beyond
// 32 bits).
bool FirstTickOf(double min, float step, double &first) {
    if (!(step > 0.0f) || !std::isfinite(step)) return false;
    const double q = min / step;
    if (!(q > -2147483648.0 && q < 2147483647.0)) return false;
    int32_t ceiling = static_cast<int32_t>(q); // toward zero
    if (q - ceiling > 0) ++ceiling;
    first = static_cast<double>(ceiling) * step;
    return true;
}

void LockTick(TLinova &c) {
    void *data = nullptr;
    c.LockedVertices = c.TickBuffer->Lock(0, QuadBytes, &data, 0) < 0 ? nullptr : static_cast<TColorVertex *>(data);
}

void UnlockTick(TLinova &c) {
    if (c.LockedVertices != nullptr) c.TickBuffer->Unlock();
    c.LockedVertices = nullptr;
}

void DrawTickQuad(TLinova &c) {
    State.Device->SetStreamSource(0, c.TickBuffer, 0, sizeof(TColorVertex));
    State.Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void DrawLabel(TLinova &c, uint32_t color) {
    if (!ProjectToScreen(c.LabelAnchor, c.LabelScreen)) return;
    LONG x, y;
    if (!RoundToInt(c.LabelScreen[0], x) || !RoundToInt(c.LabelScreen[1], y)) return;
    c.LabelRect = {x, y, x, y};
    c.LabelFormat = LabelFormatOf(c);
    if (c.Font != nullptr) c.Font->DrawTextA(nullptr, c.LabelText, -1, &c.LabelRect, c.LabelFormat, color);
}

void DrawXTick(TLinova &c) {
    LockTick(c);
    if (TColorVertex *v = c.LockedVertices) {
        v[0].X = v[2].X = c.TickPos - c.AxisWidth / 2;
        v[1].X = v[3].X = c.TickPos + c.AxisWidth / 2;
    }
    UnlockTick(c);
    DrawTickQuad(c);
    if (c.XAxisMode < 2) return;
    FormatLabel(c.TickValue, c.LabelText, sizeof c.LabelText);
    const float offset = 1.6f * c.AxisWidth;
    c.LabelAnchor[0] = c.TickPos;
    c.LabelAnchor[1] = c.XAxisMode == 2 ? c.AxisPos - offset : c.AxisPos + offset;
    c.LabelAnchor[2] = c.PlotZ;
    DrawLabel(c, c.XAxisColor);
}

void DrawYTick(TLinova &c) {
    LockTick(c);
    if (TColorVertex *v = c.LockedVertices) {
        v[0].Y = v[2].Y = c.TickPos - c.AxisWidth / 2;
        v[1].Y = v[3].Y = c.TickPos + c.AxisWidth / 2;
    }
    UnlockTick(c);
    DrawTickQuad(c);
    if (c.YAxisMode < 2) return;
    FormatLabel(c.TickValue, c.LabelText, sizeof c.LabelText);
    if (std::strcmp(c.LabelText, "0") == 0) return; // the y axis leaves its zero unlabelled
    const float offset = 1.6f * c.AxisWidth;
    c.LabelAnchor[0] = c.YAxisMode == 2 ? c.AxisPos - offset : c.AxisPos + offset;
    c.LabelAnchor[1] = c.TickPos;
    c.LabelAnchor[2] = c.PlotZ;
    DrawLabel(c, c.YAxisColor);
}

// Writes the tick quad's fixed coordinates (across the axis), colour and z.
void PrepareTickQuad(TLinova &c, bool xAxis) {
    LockTick(c);
    if (TColorVertex *v = c.LockedVertices) {
        const float outer = c.AxisPos + 1.5f * c.AxisWidth, inner = c.AxisPos - 1.5f * c.AxisWidth;
        for (int i = 0; i < 4; ++i) {
            v[i].Z = c.PlotZ;
            v[i].Color = xAxis ? c.XAxisColor : c.YAxisColor;
        }
        if (xAxis) {
            v[0].Y = v[1].Y = outer;
            v[2].Y = v[3].Y = inner;
        } else {
            v[0].X = v[1].X = inner;
            v[2].X = v[3].X = outer;
        }
    }
    UnlockTick(c);
}

template <typename DrawTick, typename Map>
void DrawTicks(TLinova &c, double min, double max, float step, Map map, DrawTick drawTick) {
    if (!FirstTickOf(min, step, c.FirstTick)) return;
    for (c.WorkIndex = 0; c.WorkIndex < MaxTicksPerAxis; ++c.WorkIndex) {
        c.TickValue = c.FirstTick + c.WorkIndex * static_cast<double>(step);
        if (!(c.TickValue < max)) break;
        c.TickPos = map(c.TickValue);
        drawTick(c);
    }
}

} // namespace

void FormatLabel(double v, char *out, size_t size) { Label(v, out, size); }

void DrawAxes(TLinova &c) {
    c.AxisPos = c.MapY(0);
    if (c.XAxisMode != 0 && c.PlotBottom < c.AxisPos && c.AxisPos < c.PlotTop) {
        State.Device->SetStreamSource(0, c.XAxisBuffer, 0, sizeof(TColorVertex));
        State.Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        PrepareTickQuad(c, true);
        if (!c.HideXTicks)
            DrawTicks(c, c.XMin, c.XMax, c.XTickStep, [&](double v) { return c.MapX(v); }, DrawXTick);
    }
    c.AxisPos = c.MapX(0);
    if (c.YAxisMode != 0 && c.PlotLeft < c.AxisPos && c.AxisPos < c.PlotRight) {
        State.Device->SetStreamSource(0, c.YAxisBuffer, 0, sizeof(TColorVertex));
        State.Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        PrepareTickQuad(c, false);
        if (!c.HideYTicks)
            DrawTicks(c, c.YMin, c.YMax, c.YTickStep, [&](double v) { return c.MapY(v); }, DrawYTick);
    }
}

} // namespace chart
