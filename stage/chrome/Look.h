// What a scene says about the chart layer that stage draws around the plug-in's charts:
// where each chart sits in the frame, its axes, titles, legend and autoscaling. Plain
// records filled by the scene reader (LookStatements.cpp) and read by the painter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stroke/StrokeLook.h"

namespace host::chrome {

// Where an axis stands: on the plot's near edge (x at the bottom, y at the left), the far
// edge (top, right), both edges, at zero (the other axis' 0, or the near edge when 0 is
// outside the range), or nowhere.
enum class AxisPlace : uint8_t { Near, Far, Both, Zero, None };

// How tick labels are written. Auto: dates on an axis of dates, numbers otherwise.
enum class LabelKind : uint8_t { Auto, Number, SI, Percent, Date };

struct AxisLook {
    AxisPlace Place = AxisPlace::Near;
    bool Grid = false;
    bool Line = true;  // the axis line itself
    std::string Title;
    LabelKind Kind = LabelKind::Auto;
    std::string Prefix, Suffix;
    int Decimals = -1;       // -1: as the tick step needs
    double Step = 0;         // 0: chosen from the plot's size
    std::string DateFormat;  // strftime-style fields for date labels, "" chosen from the step
    bool Dates = false;      // the axis' values are dates as fractional years (set from the data)
    // A log axis (scale=log): the chart layer and the plug-in hold log10 of the user's values
    // (scale/LogScale.h); ticks and labels show the user's.
    bool Log = false;
    int ScaleLine = 0, ScaleColumn = 0; // where scale= was given, for messages
};

enum class LegendPlace : uint8_t { Auto, TopLeft, TopRight, BottomLeft, BottomRight, Right, Direct, None };

// How a range is chosen: as the scene's range statements say, from all of the data, or
// following the part of the lines revealed so far.
enum class Scale : uint8_t { Given, Data, Follow };

// A length in the frame: pixels, or a fraction of the canvas' width or height.
struct Length {
    double Value = 0;
    bool Fraction = false;
    double Pixels(double whole) const { return Fraction ? Value * whole : Value; }
};

// Text sizes in points of a frame 720 pixels high (scaled with the canvas and the layout's
// text scale); 0 takes the theme's.
struct TextPoints {
    double Title = 0, Subtitle = 0, Tick = 0, AxisTitle = 0, Legend = 0, Source = 0;
};

struct ChartLook {
    int Line = 0, Column = 0; // the chart's statement, for messages
    bool Placed = false;      // a place statement gave its cell
    Length Left, Top, Width, Height;
    std::string Title, Subtitle, Source;
    AxisLook X, Y;
    LegendPlace Legend = LegendPlace::Auto;
    // Data unless a range statement names the chart (Given) or autoscale says otherwise.
    Scale XScale = Scale::Data, YScale = Scale::Data;
    bool XScaleSet = false, YScaleSet = false; // by autoscale
    double Padding = 0.05;   // autoscale's room around the data, a fraction of the span
    bool IncludeZero = false;
    uint32_t FollowMs = 400; // how quickly a followed range catches up
    TextPoints Text;         // sizes this chart's own statements give
};

// How a live value (a label's {value}, a counter) is written: as its axis' labels are, but
// for what the scene gives here.
struct ValueLook {
    bool HasKind = false, HasPrefix = false, HasSuffix = false;
    LabelKind Kind = LabelKind::Auto;
    std::string DateFormat; // with Kind Date; "" as the step suggests
    int Decimals = -1;      // -1: as the axis' step needs
    std::string Prefix, Suffix;
};

struct LineLook {
    std::string Label;        // the legend's text; "" the line's name; {value} the head's value
    bool HasColor = false;    // a colour for the legend and the direct label
    uint32_t Color = 0;       // ARGB
    ValueLook Value;          // how {value} is written
    stroke::StrokeLook Stroke;
    stroke::AreaLook Area;
};

// A theme: the look a scene starts from, before its own statements (which win): the
// background, the chrome's colours, its font and text sizes, what axes show, and the colours
// of lines loaded from tables that name none. Without a theme, colours are chosen to read on
// the background.
struct ThemeLook {
    std::string Name;              // "" none
    bool HasBackground = false;
    uint32_t Background = 0;       // ARGB
    bool HasColors = false;
    uint32_t Title = 0, Text = 0, Muted = 0, Axis = 0, Grid = 0, Box = 0; // ARGB
    TextPoints Points{26, 17, 14, 14, 14, 12};
    std::vector<uint32_t> Palette; // ARGB, in the order lines are loaded
};

struct Looks {
    bool Flat = true;      // charts are laid out in the frame (no "layout none")
    unsigned Columns = 0;  // of the grid; 0 as many as suit the number of charts
    Length Margin{0.025, true};
    Length Gap{0.03, true};
    double TextScale = 1;  // all chrome text sizes times this
    std::string Font = "Liberation Sans";
    ThemeLook Theme;
    ChartLook DefaultChart; // what a chart looks like before its own statements (the theme's)
    std::map<std::string, ChartLook> Charts; // by chart name, for every chart of the scene
    std::map<std::string, LineLook> Lines;   // by line name, when a statement gave one
};

} // namespace host::chrome
