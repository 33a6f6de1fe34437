// The statements of a scene script that name a chart, line or camera: one row each, with
// what the name is, the parameters and their defaults, and the encoder of the command
// block. Adding a command is adding a row (and its section in docs/scene-language.md).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Scene.h"
#include "SceneTokens.h"

namespace host {

enum class NameKind { Chart, Line, Camera };

// What a statement does with the name after its verb.
enum class NameRole {
    CreatesChart,        // the name becomes a chart
    CreatesLine,         // the name becomes a line of the chart that chart= names
    NamesCamera,         // the name stands for camera slot=N; nothing is sent
    OnChart,             // the command addresses the chart of that name
    OnLine,              // ... the line of that name
    OnCamera,            // ... the camera slot of that name
    OnChartOrLine,       // show and hide: the command follows the name's kind
    DestroysChartOrLine, // destroy: likewise, and the name (with a chart's lines) dies
};

enum class ParamKind {
    Number,   // a float64 field
    Float,    // a float32 field
    Byte,     // 0..255
    Percent,  // 0..255 or 0%..100%
    Flag,     // yes/no, on/off, true/false, 1/0, show/hide
    Color,    // #RRGGBBAA or #RRGGBB, kept as ARGB
    Duration, // a time with its unit
    Ease,     // an easing name, kept as its kind
    Choice,   // one of Choices, kept as its index
    Vector,   // x,y,z
    Text,     // any text
    Name,     // required: another object's name
    Slot,     // required: a camera slot, 0..65535
    Path,     // required: a non-empty file name
};

struct ParamRule {
    const char *Key;
    ParamKind Kind;
    const char *Default = nullptr; // as it would be written in a script; null: none
    const char *Choices = nullptr; // Choice: the names separated by '|', in value order
};

// A parameter after reading: numbers (also flags, colours, times, kinds and choices), text
// or a vector, and whether the script gave it.
struct ParamValue {
    bool Given = false;
    int Column = 0; // of the value, when given
    double Number = 0;
    std::string Text;
    float Vector[3] = {0, 0, 0};
};

class ParamValues {
  public:
    const ParamValue &Get(const std::string &key) const;
    ParamValue &Set(const std::string &key) { return Values[key]; }
    bool Given(const std::string &key) const { return Get(key).Given; }
    double Number(const std::string &key) const { return Get(key).Number; }
    float Float(const std::string &key) const { return static_cast<float>(Get(key).Number); }
    uint8_t Byte(const std::string &key) const { return static_cast<uint8_t>(Get(key).Number); }
    uint32_t Word(const std::string &key) const { return static_cast<uint32_t>(Get(key).Number); }
    const std::string &Text(const std::string &key) const { return Get(key).Text; }
    const float *Vector(const std::string &key) const { return Get(key).Vector; }

    LoadFacts Facts; // what a load's Prepare found in its data, for the passes after reading

  private:
    std::map<std::string, ParamValue> Values;
};

// What a statement's name turned out to be, when its block is encoded.
struct EncodeContext {
    NameKind Kind = NameKind::Chart;
    uint16_t Slot = 0;       // of a camera
    float CanvasAspect = 1;  // the scene's width over height
};

struct EncodedBlock {
    std::vector<uint8_t> Bytes;
    bool Addressed = true; // bytes 2..5 take the handle of the object the statement addresses
    std::vector<double> Values; // a range's xmin, xmax, ymin, ymax as written (the block holds floats)
};

// Reports an error at the verb's column.
using VerbError = std::function<void(const std::string &)>;

struct StatementRow {
    const char *Verb;
    NameRole Role;
    Plugin Target;
    std::vector<ParamRule> Parameters;
    const char *Required = nullptr; // the message when the Name, Slot or Path parameter is missing or bad
    // Rules between parameters, or null.
    void (*Check)(const ParamValues &values, Params &params, const VerbError &error) = nullptr;
    // The blocks the statement sends, in order; none for a camera's declaration.
    std::vector<EncodedBlock> (*Encode)(const ParamValues &values, const EncodeContext &context) = nullptr;
    // Work on files once the parameters are good (`folder`: the scene's), or null.
    void (*Prepare)(ParamValues &values, const std::string &folder, const VerbError &error) = nullptr;
};

// The row of a verb, or null.
const StatementRow *FindStatement(const std::string &verb);

// Reads every parameter of the row (bad values are reported, their defaults kept). False,
// with the row's Required message reported, when its required parameter is missing or bad.
bool ReadParameters(const StatementRow &row, Params &params, ParamValues &values, int verbColumn,
                    std::vector<SceneError> &errors, int line);

} // namespace host
