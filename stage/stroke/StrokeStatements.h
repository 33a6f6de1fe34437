// The scene statements of strokes and areas: `width=` and `dash=` on a line statement, and
// `area LINE to= fill=`. They send nothing to the plug-ins; they fill the scene's Looks.
#pragma once

#include <string>
#include <vector>

#include "chrome/Look.h"
#include "chrome/LookStatements.h"
#include "Scene.h"
#include "SceneTokens.h"

namespace host::stroke {

// Takes width= and dash= out of a `line NAME chart=CHART ...` statement's tokens (the rest
// go on to the line's own row) and reads them into the line's look; errors at their columns.
void TakeLineStroke(std::vector<Token> &rest, int line, chrome::Looks &looks, std::vector<chrome::LookUse> &uses,
                    std::vector<SceneError> &errors);

// Reads `area LINE to= fill=` (the line's name already taken) into the line's look.
void ReadArea(Params &p, const std::string &line, chrome::Looks &looks, std::vector<chrome::LookUse> &uses, int lineNo);

// A dash pattern: "dashed", "dotted", "dash-dot", "solid", or lengths in pixels "6,4"; the
// named ones scale with the line's width. False when bad.
bool ParseDash(const std::string &text, double width, std::vector<double> &out);

} // namespace host::stroke
