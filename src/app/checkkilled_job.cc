// The /checkkilled job: removes the areas whose names are in
// the killed-area list, whatever the area filter says.
#include "app/jobs.h"

namespace torv {

void CheckKilled(tJobContext& Job) {
  Job.Log("checking killed areas...", 2);
  // As in /killpassive, one walk over the areas as they were.
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    tShortString Name = Job.Config.AreaTag(Area);
    if (Job.KilledAreas.Find(Name) < 0 || Job.EditRefused(Area)) continue;
    Job.Log(".killed area [" + Name + "] removed;", 2);
    Job.Summary().Killed.push_back(Name);
    Job.Config.RemoveArea(Area);
    Job.Config.MarkChanged();
  }
  Job.Log("done!", 2);
}

}  // namespace torv
