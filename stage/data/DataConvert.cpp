#include "DataConvert.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "CsvReader.h"
#include "TableDates.h"
#include "TableFile.h"
#include "TableSniff.h"
#include "TableValues.h"
#include "PointFiles.h"
#include "TableRows.h"

namespace host {

namespace {

// The index of a column by header name, or by number from 1.
bool FindColumn(const std::vector<std::string> &header, const std::string &name, size_t &index, std::string &why) {
    for (size_t i = 0; i < header.size(); ++i)
        if (TrimBlanks(header[i]) == name) return index = i, true;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 9) {
        const size_t n = std::stoul(name);
        if (n >= 1 && n <= header.size()) return index = n - 1, true;
    }
    why = "no column '" + name + "'; the header has";
    for (size_t i = 0; i < header.size(); ++i) why += (i ? ", '" : " '") + std::string(TrimBlanks(header[i])) + "'";
    why += " (or give a column's number, counted from 1)";
    return false;
}

struct Folder {
    std::string Path;
    ~Folder() { Remove(); }
    void Remove() {
        if (Path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
        Path.clear();
    }
};

Folder &TheDataFolder() {
    static Folder folder;
    return folder;
}

} // namespace

namespace {

// The layout of the table: the options' own, or what its first lines show.
CsvLayout Layout(std::string_view csv, const ConvertOptions &options, char &decimal, ConvertResult &result) {
    CsvLayout layout;
    layout.Skip = options.Skip;
    layout.Comment = options.Comment;
    decimal = options.Decimal;
    if (options.Separator != 0) {
        layout.Separator = options.Separator;
    } else {
        layout.Separator = SniffSeparator(csv, layout);
        if (layout.Separator == ',' && decimal == ',') layout.Separator = ';';
        std::string note = "fields separated by ";
        if (layout.Separator == '\t') note += "TAB";
        else note.append(1, '\'').append(1, layout.Separator).append(1, '\'');
        result.Notes.push_back(note + " (found; sep= chooses)");
    }
    if (decimal == 0) {
        decimal = SniffDecimal(csv, layout);
        result.Notes.push_back(std::string("decimal separator '") + decimal + "' (found; decimal= chooses)");
    }
    return layout;
}

} // namespace

bool ConvertTable(std::string_view csv, const ConvertOptions &options, ConvertResult &result, ConvertFailure &failure,
                  std::FILE *out, const std::function<void(size_t)> &progress) {
    result = {};
    char decimal;
    const CsvLayout layout = Layout(csv, options, decimal, result);
    if (layout.Separator == decimal) {
        failure = {0, 0, "the separator and the decimal separator must differ"};
        return false;
    }
    CsvParser parser(csv, layout);
    CsvFields row;
    CsvError error;
    if (!parser.Next(row, error)) {
        failure = error.Message.empty() ? ConvertFailure{1, 1, "the file holds no rows"}
                                        : ConvertFailure{error.Line, error.Column, error.Message};
        return false;
    }
    std::vector<std::string> header(row.Fields.begin(), row.Fields.end());
    bool pending = !options.Header; // the first row is data
    if (pending)
        for (size_t i = 0; i < header.size(); ++i) header[i] = std::to_string(i + 1);
    size_t columns[2];
    std::string why;
    for (int k = 0; k < 2; ++k)
        if (!FindColumn(header, k == 0 ? options.X : options.Y, columns[k], why)) {
            failure = {1, 0, (k == 0 ? "x: " : "y: ") + why};
            return false;
        }
    std::string hint;
    if (header.size() == 1 && csv.substr(0, 4096).find(layout.Separator == ',' ? ';' : ',') != std::string::npos)
        hint = " (the header is one column: is the separator another? give sep=)";
    ColumnReader readers[2] = {{decimal, options.Date, true}, {decimal, "", false}};
    RowPlan plan;
    plan.Columns[0] = columns[0], plan.Columns[1] = columns[1];
    plan.Hint = hint;
    plan.Color = options.Color;
    plan.Decimal = decimal;
    plan.PointDecimal = options.PointDecimal;
    plan.Exact = options.Exact;
    if (!ConvertRows(csv, layout, parser, pending ? &row : nullptr, plan, readers, out, result, failure, progress))
        return false;
    if (options.Header && result.Points == 0 && result.Skipped.empty()) {
        // Not an empty chart: a table with nothing under its header is a file cut short or
        // the wrong file, and says so where it is loaded.
        failure = {0, 0, "the table has a header and no rows"};
        return false;
    }
    result.XDates = readers[0].HoldsDates();
    if (result.XDates) result.Notes.push_back("x: dates (" + readers[0].DateForm() + "), written as fractional years");
    for (int k = 0; k < 2; ++k) {
        const std::string warning = readers[k].Warning(std::string(TrimBlanks(header[columns[k]])));
        if (!warning.empty()) result.Warnings.push_back(warning);
    }
    return true;
}

bool ParseSeparator(const std::string &text, char &separator) {
    static const std::pair<const char *, char> names[] = {{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'},
                                                          {"space", ' '}, {"pipe", '|'},      {"dot", '.'}};
    for (const auto &[name, c] : names)
        if (text == name) return separator = c, true;
    if (text == "\\t") return separator = '\t', true;
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') return false;
    separator = text[0];
    return true;
}

std::string ApplyTableOption(ConvertOptions &options, const std::string &key, const std::string &value) {
    if (key == "sep" || key == "decimal" || key == "comment") {
        char &c = key == "sep" ? options.Separator : key == "decimal" ? options.Decimal : options.Comment;
        if (key == "comment" && value == "none") return c = 0, "";
        if (ParseSeparator(value, c)) return "";
        return key + " needs one character (or comma, semicolon, tab, space, pipe" +
               (key == "comment" ? ", none" : "") + "), not '" + value + "'";
    }
    if (key == "date") {
        options.Date = value;
        return value == "number" ? "" : CheckDateFormat(value);
    }
    if (key == "header") {
        if (value != "yes" && value != "no") return "header needs yes or no";
        options.Header = value == "yes";
        return "";
    }
    if (key == "skip") {
        if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
            return "skip needs a whole number of lines, not '" + value + "'";
        options.Skip = std::stoi(value);
        return "";
    }
    return "unknown parameter '" + key + "'";
}

bool WriteWhole(const std::string &path, const std::string &bytes, std::string &error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

std::string DataFolder(std::string &error) {
    Folder &folder = TheDataFolder();
    if (!folder.Path.empty()) return folder.Path;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
#if defined(_WIN32)
    for (int i = 0; i < 100 && folder.Path.empty(); ++i) {
        const auto candidate = base / ("stage-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i));
        if (std::filesystem::create_directory(candidate, ec)) folder.Path = candidate.string();
    }
#else
    std::string pattern = (base / "stage-XXXXXX").string(); // mkdtemp makes it mode 700
    if (mkdtemp(pattern.data()) != nullptr) folder.Path = pattern;
#endif
    if (folder.Path.empty()) error = "cannot make a temporary folder in " + base.string();
    return folder.Path;
}

void RemoveDataFolder() { TheDataFolder().Remove(); }

std::string NewDataFile(const std::string &name, std::string &error) {
    const std::string data = DataFolder(error);
    if (data.empty()) return {};
    static unsigned made = 0;
    return (std::filesystem::path(data) / (std::to_string(++made) + "-" + name)).string();
}

bool ConvertFile(const std::string &tablePath, const std::string &pointPath, const ConvertOptions &options,
                 ConvertResult &result, ConvertFailure &failure, const TableProgress &progress) {
    TableFile bytes(tablePath);
    if (!bytes.Ok()) return failure = {0, 0, "cannot read " + tablePath + ": " + bytes.Error(), true}, false;
    const std::string part = pointPath + ".part";
    std::FILE *out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) return failure = {0, 0, "cannot write " + pointPath + ": " + std::strerror(errno), true}, false;
    bool converted = ConvertTable(bytes.Text(), options, result, failure, out, [&](size_t done) {
        bytes.Done(done);
        if (progress) progress(done, bytes.Text().size());
    });
    if (std::fclose(out) != 0 && converted) converted = false, failure = {0, 0, "cannot write " + pointPath, true};
    std::error_code ec;
    if (converted) std::filesystem::rename(part, pointPath, ec);
    if (ec) converted = false, failure = {0, 0, "cannot write " + pointPath + ": " + ec.message(), true};
    if (!converted) std::remove(part.c_str());
    return converted;
}

std::string FailureText(const std::string &table, const ConvertFailure &failure) {
    if (failure.Io) return failure.Message;
    std::string text = table;
    for (int place : {failure.Line, failure.Column})
        if (place > 0) text.append(1, ':').append(std::to_string(place));
    return text.append(": ").append(failure.Message);
}

bool ConvertForScene(const std::string &folder, const std::string &table, const ConvertOptions &options,
                     std::string &pointPath, ConvertResult &result, std::string &failure, const TableProgress &progress) {
    const std::string tablePath = ScenePath(folder, table);
    std::string error;
    pointPath = NewDataFile(std::filesystem::path(tablePath).stem().string() + ".txt", error);
    if (pointPath.empty()) return failure = error, false;
    ConvertFailure bad;
    if (!ConvertFile(tablePath, pointPath, options, result, bad, progress)) return failure = FailureText(table, bad), false;
    return true;
}

} // namespace host
