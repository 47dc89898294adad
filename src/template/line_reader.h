// Lines of a template text held in a memory stream, read with util's line
// rules; the end of the text is reported together with its last line.
#pragma once

#include <string>

#include "util/stream.h"

namespace torv {

// Reads the next line of the memory stream Text into Line with ReadLongLine
// (CR, LF, CR LF or LF CR end a line; 65534 characters are kept, the rest of a
// longer line is skipped). Returns true when the read reached the end of the
// text: then Line is the text after the last line break, empty when the text
// ends with one.
bool ReadTextLine(tStream& Text, std::string& Line);

}  // namespace torv
