// The shortest text of a float that reads back the same, as std::to_chars(float) writes it
// (the digits closest to the value, fixed or scientific, whichever is shorter), without its
// general machinery for the values point files mostly hold.
#pragma once

namespace host {

// Writes the text of `v` at `to` (it needs room for 48 characters) and gives its end.
char *WriteShortest(char *to, float v);

} // namespace host
