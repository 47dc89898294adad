// Template expansion: builds a result text from a template and the spans a
// successful match recorded.
#pragma once

#include <cstddef>

namespace torv {

// Writes Template into Out (room for OutSize bytes, the result is always
// NUL-terminated and cut to fit): '&' inserts the whole match (slot 0), "\d"
// inserts group d+1 for d = 0..8, "\9" nothing, any other backslash starts an
// escape sequence (one that yields code 0 ends the result), a backslash at the
// very end stands for itself. Start/End hold Slots spans, null for a group that
// took no part. Returns true on failure with Error set.
[[nodiscard]] bool ExpandRegTemplate(const char* Template, const char* const* Start, const char* const* End,
                                     std::size_t Slots, char* Out, std::size_t OutSize, const char*& Error);

}  // namespace torv
