// The pattern compiler: parses a pattern in two passes (the first only sizes the
// program, the second emits it into storage of exactly that size) and derives
// the first-character, anchored and required-literal hints.
#pragma once

#include "regex/regex_program.h"

namespace torv {

// Compiles the NUL-terminated Pattern into Prog. Returns true on failure, with
// Error set to one of the messages of regex_errors.h; Prog is then left empty.
[[nodiscard]] bool CompileRegProgram(const char* Pattern, tRegProgram& Prog, const char*& Error);

}  // namespace torv
