// The /killidle DAYS job: an area with a local base whose newest message
// arrived more than DAYS days ago, and that has been in the configuration at
// least DAYS days, is killed and its uplinks asked to drop it. An empty base
// counts from the area's first sight.
#include "app/jobs.h"

#include "app/kill_plan.h"
#include "msgbase/newest_arrival.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

void KillIdle(tJobContext& Job, tShortString Days) {
  Job.Log("killing areas idle for more than " + Days + " days...", 2);
  tKillPlan Plan(Job, "/killidle", true);
  if (!Job.Chores.LoadSeen(Job)) {
    Plan.Totals();
    return;
  }
  const std::int64_t Now = NowUnix(Job.Env);
  const std::int64_t Span = StrToInt(Days) * std::int64_t{86400};
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    const tShortString Tag = Job.Config.AreaTag(Area);
    const std::int64_t Seen = Job.Chores.Seen().FirstSight(Tag, Now);
    const tBaseKind* Kind = Job.Config.AreaKind(Area);
    const tShortString Path = Job.Config.AreaPath(Area);
    if (Kind == nullptr || Path.empty() || Now - Seen < Span) continue;
    const tShortString Spec = AreaBaseSpec(Kind, Path);
    const tNewestArrival Newest = NewestArrival(Job.Env, Spec.view(), Now);
    if (Newest.State == tNewestState::nsUnreadable) {
      Job.Log("!cannot read base [" + Spec + "] of area [" + Tag + "]; it is kept", 2);
      Job.LogHostPath(Path);
      continue;
    }
    const std::int64_t Last = Newest.State == tNewestState::nsFound ? Newest.When : Seen;
    if (Now - Last <= Span) continue;
    (void)Plan.Add(Tag, Newest.State == tNewestState::nsFound ? "has had no new message since " + DayText(Last)
                                                               : "has had no message since " + DayText(Last));
  }
  Plan.Finish();
  Job.Chores.ForgetGoneAreas(Job.Config);
}

}  // namespace torv
