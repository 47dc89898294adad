// The fixed failure messages of the regular-expression engine and the one
// process-wide "last error" text that every failure also records.
#pragma once

#include "util/short_string.h"

namespace torv {

inline constexpr const char* kRegErrNullArgument = "NULL argument";
inline constexpr const char* kRegErrTooBig = "regexp too big";
inline constexpr const char* kRegErrOutOfSpace = "out of space";
inline constexpr const char* kRegErrTooManyParens = "too many ()";
inline constexpr const char* kRegErrUnmatchedParens = "unmatched ()";
inline constexpr const char* kRegErrJunkOnEnd = "junk on end";
inline constexpr const char* kRegErrEmptyOperand = "*+ operand could be empty";
inline constexpr const char* kRegErrNested = "nested *?+";
inline constexpr const char* kRegErrBadRange = "invalid [] range";
inline constexpr const char* kRegErrUnmatchedBrackets = "unmatched []";
inline constexpr const char* kRegErrInternalUrp = "internal urp";
inline constexpr const char* kRegErrFollowsNothing = "?+* follows nothing";
inline constexpr const char* kRegErrTrailingBackslash = "trailing \\";
inline constexpr const char* kRegErrInternalDisaster = "internal disaster";
inline constexpr const char* kRegErrNullParameter = "NULL parameter";
inline constexpr const char* kRegErrCorruptedProgram = "corrupted program";
inline constexpr const char* kRegErrMemoryCorruption = "memory corruption";
inline constexpr const char* kRegErrCorruptedPointers = "corrupted pointers";
inline constexpr const char* kRegErrInternalFoulup = "internal foulup";
inline constexpr const char* kRegErrNullSubst = "NULL parm to regsub";
inline constexpr const char* kRegErrDamagedSubst = "damaged regexp fed to regsub";
inline constexpr const char* kRegErrDamagedMatch = "damaged match string";

// The message of the latest failure of any matcher in the process (empty until
// the first failure). Single-threaded use only.
tShortString RegLastError();
// Sets that text; tRegExp::Fail, which records every failure, is its one caller.
void SetRegLastError(const char* Message);

}  // namespace torv
