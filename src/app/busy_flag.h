// FastEcho's busy flag as held by this process: its path is kept process-wide
// (in fixed buffers, so the emergency exit can remove it even from a signal
// handler).
#pragma once

#include <string_view>

#include "platform/env.h"

namespace torv {

// Remembers Path (DOS form) as the flag this process holds, without touching
// the file. The file removed is Made, the host name the flag was created
// under; when Made is empty, the file the file layer finds for Path now
// (ResolvePath), so a semaphore folder spelled in another letter case on disk
// is the one the flag is removed from.
void RememberBusyFlag(tEnv& Env, std::string_view Path, std::string_view Made = {});
// RememberBusyFlag, then creates the file empty, making missing directories and
// truncating an existing file, and remembers where it was made.
void TakeBusyFlag(tEnv& Env, std::string_view Path);
// The remembered path; empty while no busy flag is held.
std::string_view BusyFlagPath();
// Forgets the path without touching the file: a flag this process could not
// make is another program's, and stays.
void ForgetBusyFlag();
// Deletes the file if a path is remembered (a missing file is no error) and
// forgets the path. Async-signal-safe.
void RemoveBusyFlag();

}  // namespace torv
