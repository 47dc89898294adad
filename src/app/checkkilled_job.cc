// The /checkkilled job of tApplication: removes the areas whose names are in
// the killed-area list, whatever the area filter says.
#include "app/application.h"

namespace torv {

void tApplication::CheckKilled() {
  Log("checking killed areas...", 2);
  // As in /killpassive, the walk goes on where a removed area was.
  int I = 0;
  while (I < Config.AreaCount()) {
    CheckStop();
    tShortString Name = Config.AreaName(I);
    if (KilledAreas->Find(Name) < 0) {
      ++I;
      continue;
    }
    Log(".killed area [" + Name + "] removed;", 2);
    Summary.Killed.push_back(Name);
    Config.RemoveArea(I);
    ConfigChanged = true;
  }
  Log("done!", 2);
}

}  // namespace torv
