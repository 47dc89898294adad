// Whole-file replacement that never leaves a half-written file behind: the new
// contents go to a fresh file in the same directory, which is then renamed over
// the old one.
#pragma once

#include <string_view>

// Replaces the contents of the file Name (created when missing) with Bytes.
// True on failure, and a failure leaves the old file as it was. The new file
// keeps the old one's permission bits and, when the process may set them, its
// owner and group; a name that is a symbolic link has its target replaced, so
// the link stays. The old file is held open for writing with deny-write sharing
// meanwhile, so the replace fails while another open denies writing. When no new
// file can be made in the directory but the file itself is writable, the file is
// rewritten in place and *WasNotAtomic (when given) is set to true.
[[nodiscard]] bool ReplaceFileContents(std::string_view Name, std::string_view Bytes, bool* WasNotAtomic = nullptr);

// Tests: make the next replaces behave as if the new file could not be created
// (kAtomicFaultNoTempFile) or as if writing it failed (kAtomicFaultWriteFails).
inline constexpr int kAtomicFaultNone = 0;
inline constexpr int kAtomicFaultNoTempFile = 1;
inline constexpr int kAtomicFaultWriteFails = 2;
void SetAtomicFileFaultForTesting(int Fault);
