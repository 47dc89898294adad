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

#include "areas/area_config.h"
#include "util/short_string.h"

namespace torv {

class tJobContext;

// Seconds since 1970 (local clock) as the day "2027-01-04", for the log.
tShortString DayText(std::int64_t Seconds);

// What tKillPlan::Add made of an area.
enum class tPlanned {
  kPlanned,
  kSkipped,  // not found, named twice, not echomail, filtered or protected (logged)
  kRefused,  // the configuration does not let torv edit it (logged, the run incomplete)
};

class tKillPlan {
 public:
  // Name names the job in the log lines ("/kill"); AskUplinks: each killed
  // area's uplinks get an AreaFix request to drop it.
  tKillPlan(tJobContext& Job, std::string_view Name, bool AskUplinks);

  // Plans the kill of area Tag, when the kill path would kill it (the area
  // exists, is echomail or EchoMailOnly is off, the filters allow it, it is
  // neither the NotifyArea nor the ScanArea's area, and the configuration
  // lets torv edit it); otherwise logs why not. Why is logged with the area
  // when it is planned.
  tPlanned Add(const tShortString& Tag, const tShortString& Why = {});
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
  // The end of a job's plan: carried out when it keeps within MaxKills, else
  // refused with its totals.
  void Finish() {
    if (WithinLimit()) {
      Carry();
    } else {
      Totals();
    }
  }

 private:
  bool Protected(tAreaHandle Area, const tShortString& Tag);
  tJobContext& Job;
  std::string Name;
  bool AskUplinks;
  std::vector<tShortString> Tags;  // as configured, in plan order
  int Killed = 0;
  int Requests = 0;
};

}  // namespace torv
