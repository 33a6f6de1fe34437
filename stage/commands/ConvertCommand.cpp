#include <cstdio>

#include "Commands.h"
#include "DataConvert.h"
#include "TableProgress.h"
#include "SceneTokens.h"

namespace host {

const char *ConvertHelp = R"(usage: stage convert TABLE -o POINTFILE x=COLUMN y=COLUMN [color=#RRGGBBAA] [options]

Writes two columns of a table file (CSV: a header row, then one row a point) as a point
file (x TAB y TAB RRGGBBAA, lines ended by CR LF, '.' before decimals) that the chart
plug-in loads.

  x=, y=       a column by its header name or its number, counted from 1
  color=       the colour of every point (default #FFFFFFFF)
  sep=         the field separator: a character, or comma, semicolon, tab, space, pipe
               (default: found from the first rows)
  decimal=     the decimal separator of the table's numbers (default: found)
  date=FORMAT  the x column's dates in strftime's fields, for example %d-%b-%y for
               19-Sep-03; date=number reads plain numbers
  skip=N       lines passed over before the header
  comment=C    lines starting with C are passed over (default #; none for none)
  header=no    the first row is data; columns go by number
  --verbose    say what was found (separators, the form of the dates)
  --quiet      no progress bar

Dates become the fractional year (2004-08-19 is 2004.631): ISO 8601 dates, months and
date-times (with seconds, fractions and a zone) and YYYYMMDD are read unaided. Rows whose
x or y is empty, NA, N/A, NaN or null are skipped and listed. A value that is neither a number nor a
date stops the conversion with its line and column (exit 2), and nothing is written.
)";

namespace {

int Usage(const std::string &message) { return UsageError(message, "convert "); }

} // namespace

int ConvertCommand(const std::vector<std::string> &args) {
    std::string table, out;
    ConvertOptions options;
    bool verbose = false, quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const size_t eq = a.find('=');
        if (a == "--help" || a == "-h") {
            std::printf("%s", ConvertHelp);
            return Success;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) return Usage("-o needs the point file to write");
            out = args[++i];
        } else if (eq != std::string::npos && a[0] != '-') {
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (key == "x") options.X = value;
            else if (key == "y") options.Y = value;
            else if (key == "color") {
                if (!ParseColor(value, options.Color)) return Usage("color must be #RRGGBBAA or #RRGGBB, not '" + value + "'");
            } else {
                const std::string why = ApplyTableOption(options, key, value);
                if (!why.empty()) return Usage(why);
            }
        } else if (a == "--verbose" || a == "-v") {
            verbose = true;
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (table.empty()) {
            table = a;
        } else {
            return Usage("more than one table: " + a);
        }
    }
    if (table.empty()) return Usage("convert needs a table file");
    if (out.empty()) return Usage("convert needs -o POINTFILE");
    if (options.X.empty() || options.Y.empty()) return Usage("convert needs x=COLUMN and y=COLUMN");
    ShowLoadProgress(!quiet);
    ConvertResult result;
    ConvertFailure failure;
    if (!ConvertFile(table, out, options, result, failure, TableProgressBar(table))) {
        std::fprintf(stderr, "stage: %s\n", FailureText(table, failure).c_str());
        return failure.Io ? RuntimeFailure : BadUsage;
    }
    for (const std::string &warning : result.Warnings) std::fprintf(stderr, "stage: warning: %s: %s\n", table.c_str(), warning.c_str());
    if (verbose)
        for (const std::string &note : result.Notes) std::printf("%s: %s\n", table.c_str(), note.c_str());
    std::printf("wrote %s: %zu points\n", out.c_str(), result.Points);
    if (!result.Skipped.empty()) {
        std::printf("skipped %zu rows with a missing value, at lines", result.Skipped.size());
        for (size_t i = 0; i < result.Skipped.size() && i < 20; ++i) std::printf(" %d", result.Skipped[i]);
        std::printf("%s\n", result.Skipped.size() > 20 ? " ..." : "");
    }
    return Success;
}

} // namespace host
