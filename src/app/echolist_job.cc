// The /echolist job: each EchoList line of torv.ctl names the file in which an
// uplink lists the areas it carries. An area whose uplinks all have a list,
// none of which names it, is killed as if the uplink had answered "unknown
// area" (no request is sent). A list that is missing, empty, or older than
// EchoListMaxAge days is refused for its uplink, whose areas are then left
// alone.
#include "app/jobs.h"

#include <map>
#include <set>
#include <string>

#include "app/kill_plan.h"
#include "app/tag_list.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "util/strings.h"

namespace torv {

void EchoListJob(tJobContext& Job) {
  Job.Log("checking areas against the uplinks' echolists...", 2);
  tKillPlan Plan(Job, "/echolist", false);
  if (Job.Options().EchoLists.empty()) {
    Job.Log("!no EchoList line in [" + Job.ControlFile() + "]: no list to check against", 2);
  }
  // Each uplink's tags (upper-cased); an uplink whose list was refused is absent.
  std::map<std::string, std::set<std::string>> Carried;
  std::set<std::string> Refused;
  const std::int64_t Now = WallClockNs(Job.Env) / 1000000000;
  for (const tEchoListOption& E : Job.Options().EchoLists) {
    Job.CheckStop();
    const tShortString Name = "echolist [" + E.File + "] of [" + E.Addr + "]";
    std::vector<tShortString> Tags;
    tShortString Why;
    tFileTimes Times;
    if (ReadTagList(Job.Env, E.File, &Tags, &Why)) {
      // Why says what is wrong with the file.
    } else if (Tags.empty()) {
      Why = "it names no area";
    } else if (Job.Options().EchoListMaxAge > 0 && E.File != "-" && !GetFileTimes(Job.Env, E.File.view(), &Times) &&
               Now - Times.ModifySec > std::int64_t{Job.Options().EchoListMaxAge} * 86400) {
      Why = "it is older than EchoListMaxAge " + IntToStr(Job.Options().EchoListMaxAge) + " days";
    }
    if (!Why.empty()) {
      Job.Log("!" + Name + " is refused: " + Why + "; no area of that uplink is killed", 2);
      Refused.insert(E.Addr.str());
      Job.MarkIncomplete();
      continue;
    }
    Job.Log("." + Name + " names " + IntToStr(static_cast<std::int64_t>(Tags.size())) + " areas;", 1);
    std::set<std::string>& Set = Carried[E.Addr.str()];
    for (const tShortString& T : Tags) Set.insert(UpStr(T).str());
  }
  for (const std::string& Addr : Refused) Carried.erase(Addr);
  for (const tAreaHandle Area : Job.Config.Areas()) {
    Job.CheckStop();
    const tShortString Tag = Job.Config.AreaTag(Area);
    const std::string Up = UpStr(Tag).str();
    int Uplinks = 0;
    bool Kept = false;  // some uplink lists it, or its list is not known
    for (const tNodeHandle Node : Job.Config.Links(Area)) {
      const tShortString Addr = Job.Config.NodeAddr(Node);
      if (!Job.Options().FromAddrs.Contains(Addr)) continue;
      ++Uplinks;
      const auto It = Carried.find(Addr.str());
      Kept = Kept || It == Carried.end() || It->second.count(Up) != 0;
    }
    if (Uplinks == 0 || Kept) continue;
    (void)Plan.Add(Tag, Uplinks == 1 ? "is not in its uplink's echolist" : "is in none of its uplinks' echolists");
  }
  Plan.Finish();
}

}  // namespace torv
