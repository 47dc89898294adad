// The /unlinklonely job of tApplication: a pass-through area that no downlink
// reads only costs the uplink's traffic. Once it has been in the
// configuration LonelyDays days, its uplinks are asked to drop it and it is
// killed; one with no link at all is killed.
#include "app/application.h"

#include "util/dates.h"
#include "util/strings.h"

namespace torv {

void tApplication::UnlinkLonely() {
  Log("unlinking pass-through areas no downlink reads...", 2);
  tKillPlan Plan(*this, "/unlinklonely", true);
  if (!LoadAreaSeen()) {
    Plan.Totals();
    return;
  }
  const std::int64_t Now = NowUnix();
  const std::int64_t Grace = std::int64_t{Options().LonelyDays} * 86400;
  for (const tAreaHandle Area : Config->Areas()) {
    CheckStop();
    const tShortString Tag = Config->AreaTag(Area);
    const std::int64_t Seen = Chores.Seen.FirstSight(Tag, Now);
    if (!Config->IsPassThrough(Area)) continue;
    bool Downlink = false;
    for (const tNodeHandle Node : Config->Links(Area)) Downlink = Downlink || !Options().FromAddrs.Contains(Config->NodeAddr(Node));
    if (Downlink) continue;
    if (Now - Seen < Grace) {
      Log(".area [" + Tag + "] has no downlink, but is in the configuration only since " +
              DayText(Seen) + "; kept for now",
          0);
      continue;
    }
    (void)Plan.Add(Tag, Config->Links(Area).empty() ? "has no link" : "has no downlink");
  }
  if (Plan.WithinLimit()) {
    Plan.Carry();
  } else {
    Plan.Totals();
  }
  // The areas no longer configured are forgotten: one made again later
  // starts afresh.
  std::vector<tShortString> Tags;
  for (const tAreaHandle Area : Config->Areas()) Tags.push_back(Config->AreaTag(Area));
  Chores.Seen.KeepOnly(Tags);
}

}  // namespace torv
