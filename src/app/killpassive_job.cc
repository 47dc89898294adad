// The /killpassive job: removes the areas FastEcho marks
// passive that the area filter allows, and records them as killed.
#include "app/jobs.h"

#include "util/dates.h"

namespace torv {

void KillPassive(tJobContext& Job) {
  Job.Log("remove passive areas...", 2);
  if (!Job.Config.HasPassiveAreas()) {
    Job.Log(".[" + Job.Options().FastEchoConfig + "] is a " + Job.Config.FormatName() +
                ", which has no passive areas: nothing to remove",
            2);
    Job.Log("done!", 2);
    return;
  }
  // A removal changes no other area's handle, and cannot change the verdict
  // on the other areas, so one walk over the areas as they were does.
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    tShortString Name = Job.Config.AreaTag(Area);
    if (Job.IsAreaExcluded(Name) || !Job.Config.IsPassive(Area) || Job.EditRefused(Area)) continue;
    Job.Log(".passive area [" + Name + "] removed;", 2);
    Job.Summary().Killed.push_back(Name);
    Job.KilledAreas.Add(Name, NowUnix(Job.Env));
    Job.Config.RemoveArea(Area);
    Job.Config.MarkChanged();
  }
  Job.Log("done!", 2);
}

}  // namespace torv
