// The /kill MASK and /killlist FILE jobs of tApplication: kill the areas a tag
// mask matches, or that a list names, and ask their uplinks to drop them.
#include "app/application.h"

#include "app/tag_list.h"
#include "util/tag_mask.h"

namespace torv {

void tApplication::KillMask(tShortString Mask) {
  if (Mask.empty()) return;
  Log("killing areas [" + Mask + "]...", 2);
  tKillPlan Plan(*this, "/kill", true);
  bool Matched = false;
  for (const tAreaHandle Area : Config->Areas()) {
    CheckStop();
    const tShortString Tag = Config->AreaTag(Area);
    if (!MatchesTagMask(Mask.view(), Tag.view())) continue;
    Matched = true;
    (void)Plan.Add(Tag);
  }
  if (!Matched) Log(IsWildMask(Mask.view()) ? ".no area matches [" + Mask + "];" : ".area [" + Mask + "] not found;", 1);
  if (Plan.WithinLimit()) {
    Plan.Carry();
  } else {
    Plan.Totals();
  }
}

void tApplication::KillList(tShortString File) {
  if (File.empty()) return;
  Log("killing the areas [" + File + "] lists...", 2);
  tKillPlan Plan(*this, "/killlist", true);
  std::vector<tShortString> Tags;
  if (tShortString Why; ReadTagList(File, &Tags, &Why)) {
    Log("!cannot read the list of areas: " + Why + "; no area is killed", 2);
    Incomplete = true;
    Plan.Totals();
    return;
  }
  for (const tShortString& Tag : Tags) {
    CheckStop();
    (void)Plan.Add(Tag);
  }
  if (Plan.WithinLimit()) {
    Plan.Carry();
  } else {
    Plan.Totals();
  }
}

}  // namespace torv
