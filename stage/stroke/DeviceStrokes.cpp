/*
 * Gives the device one stroke per look, in the same order; the returned function keeps a reference
 * to the device, which must outlive it.
 */
#include "DeviceStrokes.h"

namespace host::stroke {

Stage::StripStrokes StrokesOn(layer::GLDevice &device) {
    return [&device](const std::vector<StrokeLook> &looks) {
        std::vector<layer::LineStroke> strokes(looks.size());
        for (size_t i = 0; i < looks.size(); ++i) {
            strokes[i].Width = static_cast<float>(looks[i].Width);
            strokes[i].Dash.assign(looks[i].Dash.begin(), looks[i].Dash.end());
        }
        device.StrokeLineStrips(std::move(strokes));
    };
}

} // namespace host::stroke
