// The line picker behind @Random: one line of a text file chosen at random,
// found through an index file of line offsets when there is one.
#pragma once

#include <string_view>

#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

// One line of FileName (CR, LF, CR LF or LF CR ends a line; cut at 255), each
// with the same chance. When FileName with the extension "sdx" exists and holds
// at least one entry, it is read as 32-bit little-endian offsets of lines and a
// random entry names the line. An empty file gives the empty text; a file that
// cannot be opened gives "[" FileName "] is not found :-)". A name that is not
// a regular file (a device, a pipe) gives the empty text, and so does a walk
// over the lines cut short by a stop request (platform/signals.h); an index that
// is not a regular file is not used.
tShortString RandomLine(tEnv& Env, std::string_view FileName);

}  // namespace torv
