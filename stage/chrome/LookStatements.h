// The scene statements of the chart layer: layout, place, title, xaxis, yaxis, legend,
// label, autoscale and area. They send nothing to the plug-ins; they fill the scene's Looks.
#pragma once

#include <string>
#include <vector>

#include "Look.h"
#include "Scene.h"
#include "SceneTokens.h"

namespace host::chrome {

// Where a statement named a chart or line, to be checked once every name is known.
struct LookUse {
    std::string Verb, Name;
    bool OfLine = false;
    int Line = 0, Column = 0;
    std::string Chart; // a line that must be one of this chart's ("" any)
};

bool IsLookVerb(const std::string &verb);
// Reads one statement of the chart layer; errors at their columns.
void ReadLookStatement(const Token &verb, const std::vector<Token> &rest, int line, Looks &looks,
                       std::vector<LookUse> &uses, std::vector<SceneError> &errors);

// Parses a length: "40" or "40px" (pixels) or "5%" (of the canvas). False when bad.
bool ParseLength(const std::string &text, Length &out);

} // namespace host::chrome
