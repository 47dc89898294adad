// Planning, limiting and carrying out the kills of the area chores.
#include "app/kill_plan.h"

#include <algorithm>
#include <set>

#include "app/job_context.h"
#include "msgbase/base_kinds.h"
#include "platform/file.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

namespace {

// Adds a plain "s" for every count but 1, so 0 gives "0 areas" and 1 gives "1 area"; One must be a
// word with a regular plural.
tShortString Count(std::size_t N, std::string_view One) {
  tShortString S = IntToStr(static_cast<std::int64_t>(N)) + " " + tShortString(One);
  if (N != 1) S += "s";
  return S;
}

}  // namespace

// Seconds is narrowed to 32 bits before the split into a date, so it must fit that range.
tShortString DayText(std::int64_t Seconds) {
  const tDateTime Dt = UnixToDateTime(static_cast<std::int32_t>(Seconds));
  return IntToStrWidth(Dt.Year, 4) + "-" + IntToStrWidth(Dt.Month, 2) + "-" + IntToStrWidth(Dt.Day, 2);
}

tKillPlan::tKillPlan(tJobContext& Job, std::string_view Name, bool AskUplinks)
    : Job(Job), Name(Name), AskUplinks(AskUplinks) {}

// Tags are compared upper-cased, so letter case in the option does not matter. True means the
// reason has been logged.
bool tKillPlan::Protected(tAreaHandle Area, const tShortString& Tag) {
  const tOptions& O = Job.Options();
  if (!O.NotifyArea.empty() && UpStr(O.NotifyArea) == UpStr(Tag)) {
    Job.Log("!area [" + Tag + "] is the NotifyArea; it is not killed", 1);
    return true;
  }
  // The base /scan reads is the system's own; an area holding it stays.
  const tBaseKind* Kind = Job.Config.AreaKind(Area);
  const tShortString Path = Job.Config.AreaPath(Area);
  // ScanArea is a type character followed by a path; the size test guards both the index and the
  // substr. The kinds must match as well as the paths.
  if (O.ScanArea.size() > 1 && Kind != nullptr && !Path.empty() && KindOfType(O.ScanArea[0]) == Kind &&
      UpStr(HostPath(O.ScanArea.view().substr(1))) == UpStr(HostPath(Path.view()))) {
    Job.Log("!area [" + Tag + "] holds the ScanArea; it is not killed", 1);
    return true;
  }
  return false;
}

// Only plans: the configuration is left unchanged. KillArea, while a scan collects, turns kRefused
// into its own true result and treats the other outcomes as false.
tPlanned tKillPlan::Add(const tShortString& Tag, const tShortString& Why) {
  const tAreaHandle Area = Job.Config.FindArea(Tag);
  if (Area == kNoArea) {
    Job.Log(".area [" + Tag + "] not found;", 1);
    return tPlanned::kSkipped;
  }
  const tShortString Configured = Job.Config.AreaTag(Area);
  // Without this test a repeated tag would count twice against MaxKills and be asked for twice.
  if (std::any_of(Tags.begin(), Tags.end(), [&](const tShortString& T) { return UpStr(T) == UpStr(Configured); })) {
    // Named twice: as the kill path says of an area already killed.
    Job.Log(".area [" + Tag + "] not found;", 1);
    return tPlanned::kSkipped;
  }
  if (!Job.Config.IsEchomail(Area) && Job.Options().EchoMailOnly) {
    Job.Log(".area [" + Tag + "] is'nt echomail;", 1);
    return tPlanned::kSkipped;
  }
  if (Job.IsAreaExcluded(Configured)) {
    Job.Log("!area [" + Tag + "]: access denied;", 1);
    return tPlanned::kSkipped;
  }
  if (Protected(Area, Configured)) return tPlanned::kSkipped;
  // Comes after the filters because EditRefused marks the run incomplete, which an area the job
  // must skip anyway should not do.
  if (Job.EditRefused(Area)) return tPlanned::kRefused;
  Tags.push_back(Tag);
  if (!Why.empty()) Job.Log(".area [" + Configured + "] " + Why + ";", 1);
  return tPlanned::kPlanned;
}

// The plan passes or fails whole, counted with the kills earlier plans made. With MaxKills 10 and
// 8 killed, 2 more pass, while 3 make 11 and none is killed.
bool tKillPlan::WithinLimit() {
  const int Max = Job.Options().MaxKills;
  if (Max <= 0 || Job.Chores.Kills + static_cast<std::int64_t>(Tags.size()) <= Max) return true;
  for (const tShortString& Tag : Tags) Job.Log("!" + Name + " would kill area [" + Tag + "]", 2);
  tShortString Line = "!" + Name + " kills none of " + Count(Tags.size(), "area") + ": that takes the run past MaxKills " +
                      IntToStr(Max);
  if (Job.Chores.Kills > 0) Line += " (" + IntToStr(Job.Chores.Kills) + " killed already)";
  Job.Log(Line + "; raise MaxKills (0: no limit) or kill fewer at a time", 2);
  Job.MarkIncomplete();
  return false;
}

void tKillPlan::Carry() {
  // The uplinks of each area, taken before the kills remove the links.
  std::vector<tNodeHandle> Uplinks;                 // in the order first met
  std::vector<std::vector<std::size_t>> AreasOf;    // planned areas by uplink
  std::vector<std::vector<tNodeHandle>> UplinksOf(Tags.size());
  // Without AskUplinks the loop body never runs, so no request is written and no area is held
  // back.
  for (std::size_t I = 0; I < Tags.size() && AskUplinks; ++I) {
    for (const tNodeHandle Node : Job.Config.Links(Job.Config.FindArea(Tags[I]))) {
      if (!Job.Options().FromAddrs.Contains(Job.Config.NodeAddr(Node))) continue;
      UplinksOf[I].push_back(Node);
      auto At = std::find(Uplinks.begin(), Uplinks.end(), Node);
      if (At == Uplinks.end()) {
        Uplinks.push_back(Node);
        AreasOf.emplace_back();
        // push_back may move the vector's storage, so At is taken afresh.
        At = Uplinks.end() - 1;
      }
      // If area 0 has uplinks A and B and area 1 only B, Uplinks is {A, B} and AreasOf is {{0},
      // {0, 1}}: B gets one netmail with two lines.
      AreasOf[static_cast<std::size_t>(At - Uplinks.begin())].push_back(I);
    }
  }
  // An area its uplink was not asked to drop stays: killed, it would only be
  // made again from the uplink's feed.
  std::vector<bool> Keep(Tags.size(), false);
  for (std::size_t U = 0; U < Uplinks.size(); ++U) {
    std::vector<tShortString> Lines;
    for (const std::size_t I : AreasOf[U]) Lines.push_back("-" + Tags[I]);
    // True means failure; one failed request is enough to keep an area that has several uplinks.
    if (Job.SendAreaFixRequests(Uplinks[U], Lines)) {
      for (const std::size_t I : AreasOf[U]) {
        Keep[I] = true;
        Job.Log("!area [" + Tags[I] + "] is not killed: the request to [" + Job.Config.NodeAddr(Uplinks[U]) +
                    "] to drop it could not be written",
                2);
      }
      continue;
    }
    ++Requests;
    Job.Log(".asked [" + Job.Config.NodeAddr(Uplinks[U]) + "] to drop " + Count(Lines.size(), "area") + ";", 1);
  }
  // Chores.Collecting must be null by now, or KillArea would add to that plan instead of removing
  // the area.
  for (std::size_t I = 0; I < Tags.size(); ++I) {
    if (Keep[I]) continue;
    (void)Job.KillArea(Tags[I]);
    // KillArea also returns false for areas it leaves in place, so a fresh lookup decides what
    // counts as killed.
    if (Job.Config.FindArea(Tags[I]) == kNoArea) {
      ++Killed;
      ++Job.Chores.Kills;
    }
  }
  Totals();
}

// KillList calls this directly when its list cannot be read, so the job still logs its totals.
// Requests counts netmails, one per uplink, not areas.
void tKillPlan::Totals() {
  Job.Log(Name + ": " + Count(static_cast<std::size_t>(Killed), "area") + " killed, " +
              Count(static_cast<std::size_t>(Requests), "request") + " written",
          2);
}

}  // namespace torv
