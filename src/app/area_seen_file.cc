// The first-sight file of tApplication: read once a run by the first job
// that needs it, stored with the other stores at the end of the run.
#include "app/application.h"

#include <string>

#include "app/host_path_note.h"
#include "util/atomic_file.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

bool tApplication::LoadAreaSeen() {
  if (Chores.SeenLoaded) return !Chores.SeenRefused;
  Chores.SeenLoaded = true;
  const tShortString Name = AreaSeenName();
  if (!FileExists(Name)) return true;
  std::string Bytes;
  tShortString Why;
  if (!IsPlainFile(Name)) {
    Why = "it is not a plain file";
  } else if (ReadWholeFile(Name, kAccessRead + kDenyNone, kSeenFileMax, &Bytes)) {
    Why = "it cannot be read, or holds more than " + IntToStr(static_cast<std::int64_t>(kSeenFileMax >> 20)) + " MiB";
  } else if (Chores.Seen.Decode(Bytes, &Why)) {
    // Why says what is wrong.
  } else {
    return true;
  }
  // Taken as empty, every area would count from now, and the file would be
  // stored over: it is left for the sysop instead.
  Log("!cannot use [" + Name + "]" + HostPathNote(Name) + ": " + Why +
          "; it is left as it is, and no area is killed by the time it was first seen (remove the file to start afresh)",
      2);
  Chores.SeenRefused = true;
  Incomplete = true;
  return false;
}

bool tApplication::StoreAreaSeen() {
  if (!Chores.SeenLoaded || Chores.SeenRefused || !Chores.Seen.Changed()) return false;
  const tShortString Name = AreaSeenName();
  if (DryRun) {
    Log("would store [" + Name + "]", 0);
    Summary.Stored.push_back(Name);
    return false;
  }
  tError Error;
  if (ReplaceFileContents(Name, Chores.Seen.Encode(), nullptr, {}, &Error)) {
    Log("cannot store [" + Name + "]" + HostPathNote(Name) + "; the areas first seen by this run count from the next", 2);
    return true;
  }
  return false;
}

}  // namespace torv
