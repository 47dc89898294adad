// The /killpassive job of tApplication: removes the areas FastEcho marks
// passive that the area filter allows, and records them as killed.
#include "app/application.h"

#include "util/dates.h"

namespace torv {

void tApplication::KillPassive() {
  Log("remove passive areas...", 2);
  // A removal moves the next area into the removed one's place, and cannot
  // change the verdict on the areas before it, so the walk goes on from there.
  int I = 0;
  while (I < Config.AreaCount()) {
    CheckStop();
    tShortString Name = Config.AreaName(I);
    if (IsAreaExcluded(Name) || !Config.IsPassive(I)) {
      ++I;
      continue;
    }
    Log(".passive area [" + Name + "] removed;", 2);
    Summary.Killed.push_back(Name);
    KilledAreas->Add(Name, NowUnix());
    Config.RemoveArea(I);
    ConfigChanged = true;
  }
  Log("done!", 2);
}

}  // namespace torv
