// The separator and decimal separator of a table that does not give them, found from its
// first lines: the separator is the one of , ; TAB | that the header and the first rows hold
// equally often (most often, where several do), and the decimal is ',' when the table is
// not separated by commas and its numbers have a comma and no '.' before their fraction.
#pragma once

#include <string_view>

#include "CsvReader.h"

namespace host {

// `layout` gives the lines to pass over (Skip, Comment); its Separator is not looked at.
char SniffSeparator(std::string_view bytes, const CsvLayout &layout);
char SniffDecimal(std::string_view bytes, const CsvLayout &layout);

} // namespace host
