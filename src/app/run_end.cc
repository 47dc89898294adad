// The end of a run: the database and fastecho.cfg are stored first, and only
// what they record is then made true on disk by the commit queue — bases of
// killed areas erased, scanned messages deleted. A run that ends without
// storing fastecho.cfg has the queue move the bases it moved back, so the
// files agree with the file on disk.
#include <string>

#include "app/application.h"

#include "app/busy_flag.h"
#include "platform/console.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

int tApplication::Finish(int Code) {
  const tCommit Commit = CommitStores();
  if (Commit == cmStored) {
    Queue.CarryOut(*Config);
  } else {
    Queue.Undo();
  }
  RemoveBusyFlag();
  BusyFlag.Release();
  int Result = Code;
  if (Commit == cmFailed) {
    Result = 254;  // what the run did is not on disk
  } else if (!State.Aborted && RunLog.Incomplete()) {
    Result = kExitIncomplete;
  }
  if (Mode.DryRun) {
    for (const std::string& Line : RunLog.Summary().Lines(Result)) ConsoleWriteLine(VisibleText(Line));
  }
  return Result;
}

tApplication::tCommit tApplication::CommitStores() {
  if (Mode.CheckOnly) return cmNotStored;  // a check has nothing to store, and moved nothing
  if (State.DataBaseRead) {
    DropAgedKilledAreas();
    // Without the database on disk, the kills it records would be lost for
    // good once fastecho.cfg no longer lists the areas.
    if (Mode.DryRun) {
      Log("would store [" + Options().DataBaseName + "]", 0);
      RunLog.Summary().Stored.push_back(Options().DataBaseName);
    } else if (StoreDataBase()) {
      return cmFailed;
    }
  }
  // First sights only give areas their grace: a failed store costs no kill.
  if (Context.Chores.SeenToStore()) {
    const tShortString Seen = AreaSeenName(Options());
    if (Mode.DryRun) {
      Log("would store [" + Seen + "]", 0);
      RunLog.Summary().Stored.push_back(Seen);
    } else if (Context.Chores.StoreSeen(Context.Env, Seen, RunLog)) {
      RunLog.MarkIncomplete();
    }
  }
  // A stop request is taken only at safe points, where the model matches what
  // the jobs did: that is stored, as a run that ended normally stores it.
  if (State.Aborted && !State.Stopped) return cmNotStored;
  if (!Config->Changed()) {
    if (!State.Aborted) Log("no need to store [" + Options().FastEchoConfig + "] because it have no changes.", 2);
    return cmStored;
  }
  if (Mode.DryRun) {
    Log("would store [" + Options().FastEchoConfig + "]", 2);
    RunLog.Summary().Stored.push_back(Options().FastEchoConfig);
    if (!Options().CreateFlag.empty()) {
      Log("would create [" + Options().CreateFlag + "]", 1);
      RunLog.Summary().Created.push_back(Options().CreateFlag);
    }
    return cmStored;
  }
  Log("storing [" + Options().FastEchoConfig + "]... ", 2);
  if (StoreFastEchoConfig()) return cmFailed;
  if (!Options().CreateFlag.empty())
    (void)MakeEmptyFile(Context.Env, Options().CreateFlag);  // failures of the flag file are not reported
  Log("done!", 2);
  return cmStored;
}

}  // namespace torv
