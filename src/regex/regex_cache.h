// A small cache of compiled patterns keyed by pattern text, so that a caller
// testing the same patterns on many lines compiles each one once.
#pragma once

#include <string_view>

#include "regex/reg_exp.h"

namespace torv {

// The matcher for Pattern (its text up to the first NUL), compiled on first use.
// A pattern that does not compile is cached too; fetching it records its
// message as the process-wide last error again, as compiling it anew would.
// The reference stays valid until the next call.
tRegExp& CachedRegExp(std::string_view Pattern);

// Releases every cached matcher and the memory that holds them.
void RegClearCache();

}  // namespace torv
