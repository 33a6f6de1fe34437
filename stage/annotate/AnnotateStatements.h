// The scene statements of annotations: note, marker, band, refline and counter. They send
// nothing to the plug-ins; they fill the scene's Annotations, drawn by the chart layer.
#pragma once

#include <string>
#include <vector>

#include "Annotations.h"
#include "SceneTokens.h"
#include "chrome/LookStatements.h"

namespace host::annotate {

bool IsAnnotationVerb(const std::string &verb);

// Reads one annotation statement sent at `now` (the time its at= defaults to); errors at
// their columns. The chart and line it names are checked once every name is known (`uses`).
void ReadAnnotation(const Token &verb, const std::vector<Token> &rest, int line, uint32_t now, Annotations &out,
                    std::vector<chrome::LookUse> &uses, std::vector<SceneError> &errors);

// How a live value is written: format=, dates=, decimals=, prefix=, suffix= (label, counter).
void ReadValueLook(Params &p, chrome::ValueLook &value);

// A value on a chart's x axis as a scene writes it: a number, or an ISO date (2008-09-15,
// 2008-09) as the fractional year the axes of dates take.
bool ParseAxisValue(const std::string &text, double &value);

} // namespace host::annotate
