// The /killpassive job of tApplication: removes the areas FastEcho marks
// passive that the area filter allows, and records them as killed.
#include "app/application.h"

#include "platform/env.h"
#include "util/dates.h"

namespace torv {

void tApplication::KillPassive() {
  Log("remove passive areas...", 2);
  // A removal changes no other area's handle, and cannot change the verdict
  // on the other areas, so one walk over the areas as they were does.
  for (const tAreaHandle Area : Config->Areas()) {
    CheckStop();
    tShortString Name = Config->AreaTag(Area);
    if (IsAreaExcluded(Name) || !Config->IsPassive(Area)) continue;
    Log(".passive area [" + Name + "] removed;", 2);
    Summary.Killed.push_back(Name);
    KilledAreas->Add(Name, NowUnix(CurrentEnv()));
    Config->RemoveArea(Area);
    Config->MarkChanged();
  }
  Log("done!", 2);
}

}  // namespace torv
