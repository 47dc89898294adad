// The line picker behind @Random: one line of a text file chosen at random,
// found through an index file of line offsets when there is one.
#pragma once

#include <string_view>

#include "util/short_string.h"

// One line of FileName (CR, LF, CR LF or LF CR ends a line; cut at 255), each
// with the same chance. When FileName with the extension "sdx" exists and holds
// at least one entry, it is read as 32-bit little-endian offsets of lines and a
// random entry names the line. An empty file gives the empty text; a file that
// cannot be opened gives "[" FileName "] is not found :-)".
tShortString RandomLine(std::string_view FileName);
