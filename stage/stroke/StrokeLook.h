// How a line of a laid-out chart is stroked and what is filled under it, as the scene's
// statements say: `line ... width= dash=` and `area`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::stroke {

struct StrokeLook {
    double Width = 1;         // pixels of the frame; 1 draws the line as the plug-in's own strip
    std::vector<double> Dash; // pixels on, off, on, ... from the line's start; empty: solid
};

struct AreaLook {
    bool On = false;
    std::string To;        // the line the area reaches down (or up) to; "" the y axis' zero
    bool HasFill = false;  // else the line's colour, a quarter opaque
    uint32_t Fill = 0;     // ARGB
};

} // namespace host::stroke
