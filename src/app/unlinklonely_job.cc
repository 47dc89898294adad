// The /unlinklonely job: a pass-through area that no downlink reads only costs
// the uplink's traffic. Once it has been in the configuration LonelyDays days,
// its uplinks are asked to drop it and it is killed; one with no link at all is
// killed.
#include "app/jobs.h"

#include "app/kill_plan.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

void UnlinkLonely(tJobContext& Job) {
  Job.Log("unlinking pass-through areas no downlink reads...", 2);
  tKillPlan Plan(Job, "/unlinklonely", true);
  if (!Job.Chores.LoadSeen(Job)) {
    Plan.Totals();
    return;
  }
  const std::int64_t Now = NowUnix(Job.Env);
  const std::int64_t Grace = std::int64_t{Job.Options().LonelyDays} * 86400;
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    const tShortString Tag = Job.Config.AreaTag(Area);
    const std::int64_t Seen = Job.Chores.Seen().FirstSight(Tag, Now);
    if (!Job.Config.IsPassThrough(Area)) continue;
    bool Downlink = false;
    for (const tNodeHandle Node : Job.Config.Links(Area)) {
      Downlink = Downlink || !Job.Options().FromAddrs.Contains(Job.Config.NodeAddr(Node));
    }
    if (Downlink) continue;
    if (Now - Seen < Grace) {
      Job.Log(".area [" + Tag + "] has no downlink, but is in the configuration only since " +
              DayText(Seen) + "; kept for now",
          0);
      continue;
    }
    (void)Plan.Add(Tag, Job.Config.Links(Area).empty() ? "has no link" : "has no downlink");
  }
  Plan.Finish();
  Job.Chores.ForgetGoneAreas(Job.Config);
}

}  // namespace torv
