// Every laid-out chart's numbers in a frame the plug-in holds exactly: from the data its lines
// load and the ranges the scene gives it, an origin and a unit per axis are chosen once for
// the whole animation (LocalFrame.h); its point files are written again in that frame, and
// its range and offset blocks carry the frame's numbers. The chart layer draws axes, labels
// and keys in the user's units, reading the plug-in's numbers back through the same frame.
// Charts whose axes the plug-in draws itself keep the user's numbers, since its labels show
// them.
#pragma once

#include "Scene.h"

namespace host {

// Chooses the frames and rewrites the laid-out charts' blocks; a point file that cannot be
// read or written is an error of its load statement.
void PlaceInLocalFrames(Scene &scene);

} // namespace host
