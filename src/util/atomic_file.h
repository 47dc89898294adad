// Whole-file replacement that never leaves a half-written file behind: the new
// contents go to a fresh file in the same directory, which then takes the old
// one's place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace torv {

class tEnv;  // platform/env.h

// How ReplaceFileContents may go about it.
struct tReplaceOptions {
  // When no new file can be made in the directory: rewrite the file in place
  // (true) or fail (false).
  bool AllowInPlace = true;
  // Called with the file's host path just before an in-place rewrite starts;
  // true refuses the rewrite, which then fails with the old file untouched.
  std::function<bool(const std::string& HostPath)> BeforeInPlace;
  // Permission bits of a file that does not exist yet (-1: 0666 less the
  // umask); the file never has wider ones, not even while it is written.
  int NewFileMode = -1;
};

// Replaces the contents of the file Name (created when missing) with Bytes.
// True on failure, and a failure leaves the old file as it was. Success means
// the change is durable: the new file and then its directory are synced. When
// the directory cannot be synced the replace fails and the old file is put
// back (a file that was missing is removed again); only where the file system
// cannot swap two names in one step does the new file then stay. The new file
// keeps the old one's permission bits and, when the process may set them, its
// owner and group; a name that is a symbolic link has its target replaced, so
// the link stays. The old file is held open for writing with deny-write sharing
// meanwhile, so the replace fails while another open denies writing. When no new
// file can be made in the directory but the file itself is writable, the file is
// rewritten in place and *WasNotAtomic (when given) is set to true. Error
// (when given) receives the reason of a failure: the system's code of the
// step that failed, or tError::kRefused where none did (no name, not a plain
// file, another program's open denying writes).
[[nodiscard]] bool ReplaceFileContents(tEnv& Env, std::string_view Name, std::string_view Bytes, bool* WasNotAtomic = nullptr,
                                       const tReplaceOptions& Options = {}, tError* Error = nullptr);

// A replacement made in two steps, for a change of several files that must
// all take effect or none: PrepareReplacement writes the new contents whole
// into a temporary file beside the file (synced, with the old file's owner and
// permission bits), SwapInReplacement then puts it in place, keeping the old
// file under the temporary name until DiscardReplaced removes it, so that
// SwapBackReplacement can undo it meanwhile.
struct tPreparedReplacement {
  std::string Path;  // host path of the file replaced (symbolic links followed)
  std::string Temp;  // host path of the new contents, then of the old file
  bool Existed = false;  // a file was at Path when the replacement was prepared
  bool Swapped = false;  // the old file lies under Temp (else it was renamed over)
};
// True on failure (nothing is left behind). Error (when given) says why.
[[nodiscard]] bool PrepareReplacement(tEnv& Env, std::string_view Name, std::string_view Bytes, tPreparedReplacement* R,
                                      tError* Error = nullptr);
// Puts the new file in place and syncs the folder; true on failure, when the
// old file is still in place.
[[nodiscard]] bool SwapInReplacement(tEnv& Env, tPreparedReplacement& R, tError* Error = nullptr);
// Puts the old file back (nothing when it was renamed over); true on failure.
[[nodiscard]] bool SwapBackReplacement(tEnv& Env, tPreparedReplacement& R);
// Removes what the temporary name now holds: the new file not put in place,
// or the old one after the swap.
void DiscardReplaced(tEnv& Env, const tPreparedReplacement& R);

// Writes Bytes into a new file Name (permission bits 0666 less the umask),
// flushed to disk with its directory. True on failure, also when Name exists
// already: an existing file is never replaced, and a failed write or sync
// leaves no file behind.
[[nodiscard]] bool WriteNewFile(tEnv& Env, std::string_view Name, std::string_view Bytes);

// Makes the name changes in the directory Dir (host path) durable; true on
// failure. A directory the process cannot read, or a file system that cannot
// sync directories, passes: nothing more can be done there. Error (when
// given) receives the system's code of a failure.
[[nodiscard]] bool SyncDirectory(tEnv& Env, const std::string& Dir, tError* Error = nullptr);

}  // namespace torv
