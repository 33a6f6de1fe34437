// Planning a batch: one animation cut into slices of frames (or video segments), or many
// scenes (a folder of them, or a template filled by each row of a table), each a part.
// Everything a part needs is checked and resolved to absolute paths here, before anything is
// written or submitted, so that a task on another node finds it.
#pragma once

#include <string>
#include <vector>

#include "BatchPlan.h"
#include "Scene.h"

namespace host::batch {

struct PlanRequest {
    std::string Input;  // a scene, a folder of scenes, or a template (with Table)
    std::string Table;  // the table of parameters that fills a template
    std::string Output; // the animation's output, or a pattern with {{FIELD}} for many scenes
    std::string Dir;    // the batch's folder; "" for one beside the output
    std::string Stage;  // the stage program the parts run
    unsigned Parts = 0, PartFrames = 0, PerTask = 0, Retries = 2; // 0: chosen from the work
    std::vector<std::string> RenderArgs; // options every render gets (paths absolute)
    SceneOverrides Overrides;            // the size and rate those options set
};

// Plans the batch and writes its folder (the plan, a template's scenes). False with every
// fault found, one a message; then nothing is written. A folder that holds the parts of an
// earlier plan of other scenes, data or options has them removed (`notes` says so).
bool MakePlan(const PlanRequest &request, Plan &plan, std::vector<std::string> &errors, std::vector<std::string> &notes);

// Frames a part by default: slices long enough that starting a render (a fifth of a second)
// stays small beside drawing them, and at most about a hundred parts.
unsigned DefaultPartFrames(unsigned frames, bool video);

} // namespace host::batch
