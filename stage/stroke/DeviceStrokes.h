// The strokes a scene gives its lines, handed to the OpenGL device that draws them.
#pragma once

#include "GLDevice.h"
#include "Stage.h"

namespace host::stroke {

// What Stage::StrokeWith takes to stroke the line strips on `device`.
Stage::StripStrokes StrokesOn(layer::GLDevice &device);

} // namespace host::stroke
