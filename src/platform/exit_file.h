// A file the process removes when it ends, also from a signal handler: its
// host path is kept in a fixed buffer, and the removal is a bare unlink(2),
// which is async-signal-safe where a call through tEnv need not be.
#pragma once

#include <string_view>

namespace torv {

// Remembers HostPath as the file to remove; true (nothing remembered then)
// when it is longer than the buffer holds.
[[nodiscard]] bool HoldExitFile(std::string_view HostPath);
bool ExitFileHeld();
// Forgets the path without touching the file.
void ForgetExitFile();
// Removes the file if a path is remembered (a missing file is no error) and
// forgets the path. Async-signal-safe.
void RemoveExitFile();

}  // namespace torv
