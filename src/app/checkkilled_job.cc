// The /checkkilled job of tApplication: removes the areas whose names are in
// the killed-area list, whatever the area filter says.
#include "app/application.h"

namespace torv {

void tApplication::CheckKilled() {
  Log("checking killed areas...", 2);
  // As in /killpassive, one walk over the areas as they were.
  for (const tAreaHandle Area : Config->Areas()) {
    CheckStop();
    tShortString Name = Config->AreaTag(Area);
    if (KilledAreas->Find(Name) < 0) continue;
    Log(".killed area [" + Name + "] removed;", 2);
    Summary.Killed.push_back(Name);
    Config->RemoveArea(Area);
    Config->MarkChanged();
  }
  Log("done!", 2);
}

}  // namespace torv
