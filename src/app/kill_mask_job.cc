// The /kill MASK and /killlist FILE jobs: kill the areas a tag mask matches, or
// that a list names, and ask their uplinks to drop them.
#include "app/jobs.h"

#include "app/kill_plan.h"
#include "app/tag_list.h"
#include "util/tag_mask.h"

namespace torv {

void KillMask(tJobContext& Job, tShortString Mask) {
  if (Mask.empty()) return;
  Job.Log("killing areas [" + Mask + "]...", 2);
  tKillPlan Plan(Job, "/kill", true);
  bool Matched = false;
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    const tShortString Tag = Job.Config.AreaTag(Area);
    if (!MatchesTagMask(Mask.view(), Tag.view())) continue;
    Matched = true;
    (void)Plan.Add(Tag);
  }
  if (!Matched) {
    Job.Log(IsWildMask(Mask.view()) ? ".no area matches [" + Mask + "];" : ".area [" + Mask + "] not found;", 1);
  }
  Plan.Finish();
}

void KillList(tJobContext& Job, tShortString File) {
  if (File.empty()) return;
  Job.Log("killing the areas [" + File + "] lists...", 2);
  tKillPlan Plan(Job, "/killlist", true);
  std::vector<tShortString> Tags;
  if (tShortString Why; ReadTagList(Job.Env, File, &Tags, &Why)) {
    Job.Log("!cannot read the list of areas: " + Why + "; no area is killed", 2);
    Job.MarkIncomplete();
    Plan.Totals();
    return;
  }
  for (const tShortString& Tag : Tags) {
    Job.CheckStop();
    (void)Plan.Add(Tag);
  }
  Plan.Finish();
}

}  // namespace torv
