// TableRows: a table's rows after its header, turned into point lines: the two columns'
// values read, a row with a missing value skipped, a point written a line.
//
// A big table is converted on all the machine's cores: after its first half megabyte (read
// in order, which settles what each column holds), the rest is cut at line ends into pieces
// of about half a megabyte (a piece and its lines stay in the processor's cache) that the
// cores convert at once, each from the columns' state after the first part. The pieces are
// taken in the table's order: their lines are written in it, their line numbers counted on
// from the pieces before, and a piece that began from another state than the one the pieces
// before it left (a column of numbers that meets a date) is converted again from that state.
// So the point file, the skipped rows, the first bad value and the notes are the same as a
// reading from start to end gives. From the first piece that holds a double quote on, the
// table is read in order (a quoted field may hold a line end, so a line end after it is no
// safe place to cut). Where the C++ library has no threads, the pieces are converted in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "CsvReader.h"
#include "DataConvert.h"
#include "TableValues.h"

namespace host {

// How rows become point lines.
struct RowPlan {
    size_t Columns[2] = {0, 1}; // x and y
    std::string Hint;           // added to the message of a row that lacks a column
    uint32_t Color = 0xFFFFFFFF; // ARGB, written as RRGGBBAA
    char Decimal = '.';         // of the table's numbers
    char PointDecimal = '.';    // of the point file's
    bool Exact = false;         // a double's digits (ConvertOptions::Exact)
};

// Converts the rows `parser` has next (after `pending`, a row already read, when given) to
// the end of `csv`; the point lines go to `out` when given, otherwise into
// result.PointFile; result.Points and result.Skipped are counted. `readers` read x and y and
// are left as the whole table leaves them. False with `failure` at the first bad row (or a
// point file that cannot be written). `progress` is called with the bytes read so far, about
// every megabyte, on the calling thread.
bool ConvertRows(std::string_view csv, const CsvLayout &layout, CsvParser &parser, const CsvFields *pending,
                 const RowPlan &plan, ColumnReader (&readers)[2], std::FILE *out, ConvertResult &result,
                 ConvertFailure &failure, const std::function<void(size_t)> &progress);

} // namespace host
