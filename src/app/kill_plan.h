// The kill planner of the area chores (/kill, /killlist, /unlinklonely,
// /killidle, /echolist, and /scan under MaxKills): a job first plans every
// area it would kill, then the plan is checked against MaxKills and either
// carried out whole through KillArea, with the uplinks asked to drop the
// areas, or refused whole, each area it would have killed logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/area_seen.h"
#include "areas/area_config.h"
#include "util/short_string.h"

namespace torv {

class tApplication;
class tKillPlan;

// Seconds since 1970 (local clock) as the day "2027-01-04", for the log.
tShortString DayText(std::int64_t Seconds);

// What the chores keep over a run: the kills counted against MaxKills, the
// first-sight store, and the plan KillArea hands its tags to while a scan
// is planned.
struct tAreaChores {
  int Kills = 0;
  tAreaSeen Seen;
  bool SeenLoaded = false;
  bool SeenRefused = false;  // the file is damaged: the jobs that need it do nothing
  tKillPlan* Collecting = nullptr;
};

class tKillPlan {
 public:
  // Job names the job in the log lines ("/kill"); AskUplinks: each killed
  // area's uplinks get an AreaFix request to drop it.
  tKillPlan(tApplication& App, std::string_view Job, bool AskUplinks);

  // Plans the kill of area Tag, when the kill path would kill it (the area
  // exists, is echomail or EchoMailOnly is off, the filters allow it, it is
  // neither the NotifyArea nor the ScanArea's area); otherwise logs why not.
  // Why is logged with the area when it is planned. True when planned.
  bool Add(const tShortString& Tag, const tShortString& Why = {});
  std::size_t Size() const { return Tags.size(); }

  // Whether the plan keeps the run within MaxKills; when not, logs every
  // planned area and the limit, and the run is incomplete.
  bool WithinLimit();
  // Carries out the plan after WithinLimit: requests first, then the kills
  // (an area whose uplink's request could not be written stays). Ends with
  // the job's totals line.
  void Carry();
  // Refused: only the totals line.
  void Totals();

 private:
  bool Protected(tAreaHandle Area, const tShortString& Tag);
  tApplication& App;
  std::string Job;
  bool AskUplinks;
  std::vector<tShortString> Tags;  // as configured, in plan order
  int Killed = 0;
  int Requests = 0;
};

}  // namespace torv
