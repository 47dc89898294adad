// The first-sight file of the area chores: read once a run by the first job
// that needs it, stored with the other stores at the end of the run.
#include "app/area_chores.h"

#include <string>

#include "app/host_path_note.h"
#include "app/job_context.h"
#include "app/options.h"
#include "app/run_log.h"
#include "util/atomic_file.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

tShortString AreaSeenName(const tOptions& Options) { return Options.DataBaseName + ".seen"; }

bool tAreaChores::LoadSeen(tJobContext& Job) {
  if (SeenLoaded) return !SeenRefused;
  SeenLoaded = true;
  const tShortString Name = AreaSeenName(Job.Options());
  if (!FileExists(Job.Env, Name)) return true;
  std::string Bytes;
  tShortString Why;
  if (!IsPlainFile(Job.Env, Name)) {
    Why = "it is not a plain file";
  } else if (ReadWholeFile(Job.Env, Name, kAccessRead + kDenyNone, kSeenFileMax, &Bytes)) {
    Why = "it cannot be read, or holds more than " + IntToStr(static_cast<std::int64_t>(kSeenFileMax >> 20)) + " MiB";
  } else if (SeenStore.Decode(Bytes, &Why)) {
    // Why says what is wrong.
  } else {
    return true;
  }
  // Taken as empty, every area would count from now, and the file would be
  // stored over: it is left for the sysop instead.
  Job.Log("!cannot use [" + Name + "]" + HostPathNote(Job.Env, Name) + ": " + Why +
              "; it is left as it is, and no area is killed by the time it was first seen (remove the file to start "
              "afresh)",
          2);
  SeenRefused = true;
  Job.MarkIncomplete();
  return false;
}

bool tAreaChores::StoreSeen(tEnv& Env, const tShortString& Name, tRunLog& Log) const {
  tError Error;
  if (ReplaceFileContents(Env, Name, SeenStore.Encode(), nullptr, {}, &Error)) {
    Log.Write("cannot store [" + Name + "]" + HostPathNote(Env, Name) +
                  "; the areas first seen by this run count from the next",
              2);
    return true;
  }
  return false;
}

void tAreaChores::ForgetGoneAreas(const tAreaConfig& Config) {
  std::vector<tShortString> Tags;
  for (const tAreaHandle Area : Config.Areas()) Tags.push_back(Config.AreaTag(Area));
  SeenStore.KeepOnly(Tags);
}

}  // namespace torv
