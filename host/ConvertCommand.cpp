/*
 * Turns the command's arguments into a table path, an output path and a ConvertOptions, then reads
 * the whole table, converts it in memory with ConvertTable and stores the bytes with WriteWhole.
 * The output path is first touched after the last row has converted, so a bad value leaves an
 * existing point file alone. Errors go to stderr, the summary to stdout.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Commands.h"
#include "DataConvert.h"
#include "PointFiles.h"
#include "SceneTokens.h"

namespace host {

const char *ConvertHelp = R"(usage: stage convert TABLE -o POINTFILE x=COLUMN y=COLUMN [color=#RRGGBBAA] [sep=C] [decimal=C]

Writes two columns of a table file (CSV: a header row, then one row a point) as a point
file (x TAB y TAB RRGGBBAA, lines ended by CR LF) that the chart plug-in loads.

  x=, y=       a column by its header name or its number, counted from 1
  color=       the colour of every point (default #FFFFFFFF)
  sep=         the field separator: a character, or comma, semicolon, tab, space, pipe
               (default ',', or ';' when decimal=,)
  decimal=     the decimal separator of the table's numbers (default '.')

Dates YYYY-MM-DD (with an optional time THH:MM[:SS]) become the fractional year:
2004-08-19 is 2004.631. Rows whose x or y is empty, NA or NaN are skipped and listed. A
value that is neither a number nor a date stops the conversion with its line and column
(exit 2), and nothing is written.
)";

namespace {

int Usage(const std::string &message) { return UsageError(message, "convert "); }

} // namespace

// Arguments may come in any order. A repeated -o or key=value replaces the earlier one, while a
// second table name is refused. The loop returns at the first argument that decides the outcome,
// so --help after a bad argument is not reached.
int ConvertCommand(const std::vector<std::string> &args) {
    std::string table, out;
    ConvertOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const size_t eq = a.find('=');
        if (a == "--help" || a == "-h") {
            std::printf("%s", ConvertHelp);
            return Success;
        } else if (a == "-o" || a == "--output") {
            // Must be tested before ++i, or -o as the last argument would index past the end.
            if (i + 1 >= args.size()) return Usage("-o needs the point file to write");
            out = args[++i];
        } else if (eq != std::string::npos && a[0] != '-') {
            // Splits at the first '=' only: "x=a=b" looks for a column named "a=b", and "sep=="
            // makes '=' the separator.
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (key == "x") options.X = value;
            else if (key == "y") options.Y = value;
            else if (key == "color") {
                if (!ParseColor(value, options.Color)) return Usage("color must be #RRGGBBAA or #RRGGBB, not '" + value + "'");
            } else if (key == "sep" || key == "decimal") {
                // Holds no value until ParseSeparator succeeds, so the failure has to return
                // before the assignment that picks the option by key.
                char c;
                if (!ParseSeparator(value, c)) return Usage(key + " needs one character, not '" + value + "'");
                (key == "sep" ? options.Separator : options.Decimal) = c;
            } else {
                return Usage("unknown parameter '" + key + "'");
            }
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (table.empty()) {
            table = a;
        } else {
            return Usage("more than one table: " + a);
        }
    }
    // Checked after the loop because the order is free; an empty "x=" counts as not given.
    if (table.empty()) return Usage("convert needs a table file");
    if (out.empty()) return Usage("convert needs -o POINTFILE");
    if (options.X.empty() || options.Y.empty()) return Usage("convert needs x=COLUMN and y=COLUMN");
    std::string why;
    std::ifstream in;
    // When ReadableFile refuses, the stream is never opened, so the one is_open test below covers
    // both kinds of failure.
    if (ReadableFile(table, why)) in.open(table, std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "stage: cannot read %s: %s\n", table.c_str(), why.empty() ? "unknown reason" : why.c_str());
        return RuntimeFailure;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    ConvertResult result;
    ConvertFailure failure;
    if (!ConvertTable(bytes.str(), options, result, failure)) {
        // A line or column of 0 is left out: a bad value prints as "data.csv:7:2: ...", a failure
        // without a place as "data.csv: ...".
        std::fprintf(stderr, "stage: %s%s%s: %s\n", table.c_str(),
                     failure.Line > 0 ? (":" + std::to_string(failure.Line)).c_str() : "",
                     failure.Column > 0 ? (":" + std::to_string(failure.Column)).c_str() : "", failure.Message.c_str());
        return BadUsage;
    }
    std::string error;
    if (!WriteWhole(out, result.PointFile, error)) {
        std::fprintf(stderr, "stage: %s\n", error.c_str());
        return RuntimeFailure;
    }
    std::printf("wrote %s: %zu points\n", out.c_str(), result.Points);
    if (!result.Skipped.empty()) {
        std::printf("skipped %zu rows with a missing value, at lines", result.Skipped.size());
        // Lists at most 20 lines: 25 skipped rows print 20 numbers and " ...", exactly 20 print no
        // dots.
        for (size_t i = 0; i < result.Skipped.size() && i < 20; ++i) std::printf(" %d", result.Skipped[i]);
        std::printf("%s\n", result.Skipped.size() > 20 ? " ..." : "");
    }
    return Success;
}

} // namespace host
