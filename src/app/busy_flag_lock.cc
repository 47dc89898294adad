// Taking FastEcho's busy flag: a deny-all create that fails while any other
// process has the file open, plus flock(2) for programs that lock it that way.
#include "app/busy_flag_lock.h"

#include <cerrno>
#include <string>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/signals.h"
#include "util/files.h"
#include "util/paths.h"

namespace torv {

bool tBusyFlagLock::HeldByOther(std::string_view Path, int Error) {
  if (Error == EWOULDBLOCK) return true;  // flock(2) of another process
  if (Error != EACCES || !FileExists(Env, Path)) return false;
  // The sharing check reports a holder as EACCES, and so does open(2) for a file
  // we may not write; only the first is worth waiting for.
  return IsWritable(Env, Path);
}

tBusyFlagTake tBusyFlagLock::Take(std::string_view Path, std::uint32_t MaxWaitMs,
                                  const std::function<void()>& OnWait, bool Existing) {
  Release();
  // A folder that cannot be made fails the create below, which says so.
  if (!JustPathName(Path).empty()) (void)MakeDirectoriesOf(Env, Path);
  std::uint32_t Waited = 0;
  for (;;) {
    int Error = 0;
    if (Existing ? File.Open(Env, Path, kAccessWrite + kDenyAll) : File.Create(Env, Path, kAccessWrite + kDenyAll)) {
      Error = File.Error();
    } else if (!Env.LockFile(File.Descriptor(), true) || errno != EWOULDBLOCK) {
      return bftTaken;  // where flock(2) is not supported the deny-all open alone holds it
    } else {
      Error = EWOULDBLOCK;
      File.Close();
    }
    if (!HeldByOther(Path, Error)) return bftFailed;
    if (Waited >= MaxWaitMs) return bftHeld;
    if (Waited == 0 && OnWait) OnWait();
    if (SleepUnlessStopped(Env, kPollMs)) return bftStopped;
    Waited += kPollMs;
  }
}

}  // namespace torv
