// Planning, limiting and carrying out the kills of the area chores.
#include "app/kill_plan.h"

#include <algorithm>
#include <set>

#include "app/application.h"
#include "msgbase/base_kinds.h"
#include "platform/file.h"
#include "util/dates.h"
#include "util/strings.h"

namespace torv {

namespace {

tShortString Count(std::size_t N, std::string_view One) {
  tShortString S = IntToStr(static_cast<std::int64_t>(N)) + " " + tShortString(One);
  if (N != 1) S += "s";
  return S;
}

}  // namespace

tShortString DayText(std::int64_t Seconds) {
  const tDateTime Dt = UnixToDateTime(static_cast<std::int32_t>(Seconds));
  return IntToStrWidth(Dt.Year, 4) + "-" + IntToStrWidth(Dt.Month, 2) + "-" + IntToStrWidth(Dt.Day, 2);
}

tKillPlan::tKillPlan(tApplication& App, std::string_view Job, bool AskUplinks)
    : App(App), Job(Job), AskUplinks(AskUplinks) {}

bool tKillPlan::Protected(tAreaHandle Area, const tShortString& Tag) {
  const tOptions& O = App.Options();
  if (!O.NotifyArea.empty() && UpStr(O.NotifyArea) == UpStr(Tag)) {
    App.Log("!area [" + Tag + "] is the NotifyArea; it is not killed", 1);
    return true;
  }
  // The base /scan reads is the system's own; an area holding it stays.
  const tBaseKind* Kind = App.Config->AreaKind(Area);
  const tShortString Path = App.Config->AreaPath(Area);
  if (O.ScanArea.size() > 1 && Kind != nullptr && !Path.empty() && KindOfType(O.ScanArea[0]) == Kind &&
      UpStr(HostPath(O.ScanArea.view().substr(1))) == UpStr(HostPath(Path.view()))) {
    App.Log("!area [" + Tag + "] holds the ScanArea; it is not killed", 1);
    return true;
  }
  return false;
}

bool tKillPlan::Add(const tShortString& Tag, const tShortString& Why) {
  const tAreaHandle Area = App.Config->FindArea(Tag);
  if (Area == kNoArea) {
    App.Log(".area [" + Tag + "] not found;", 1);
    return false;
  }
  const tShortString Name = App.Config->AreaTag(Area);
  if (std::any_of(Tags.begin(), Tags.end(), [&](const tShortString& T) { return UpStr(T) == UpStr(Name); })) {
    // Named twice: as the kill path says of an area already killed.
    App.Log(".area [" + Tag + "] not found;", 1);
    return false;
  }
  if (!App.Config->IsEchomail(Area) && App.Options().EchoMailOnly) {
    App.Log(".area [" + Tag + "] is'nt echomail;", 1);
    return false;
  }
  if (App.IsAreaExcluded(Name)) {
    App.Log("!area [" + Tag + "]: access denied;", 1);
    return false;
  }
  if (Protected(Area, Name)) return false;
  if (const tShortString Refusal = App.Config->EditRefusal(Area); !Refusal.empty()) {
    App.Log("!area [" + Name + "] is not killed: " + Refusal, 2);
    App.Incomplete = true;
    return false;
  }
  Tags.push_back(Tag);
  if (!Why.empty()) App.Log(".area [" + Name + "] " + Why + ";", 1);
  return true;
}

bool tKillPlan::WithinLimit() {
  const int Max = App.Options().MaxKills;
  if (Max <= 0 || App.Chores.Kills + static_cast<std::int64_t>(Tags.size()) <= Max) return true;
  for (const tShortString& Tag : Tags) App.Log("!" + Job + " would kill area [" + Tag + "]", 2);
  tShortString Line = "!" + Job + " kills none of " + Count(Tags.size(), "area") + ": that takes the run past MaxKills " +
                      IntToStr(Max);
  if (App.Chores.Kills > 0) Line += " (" + IntToStr(App.Chores.Kills) + " killed already)";
  App.Log(Line + "; raise MaxKills (0: no limit) or kill fewer at a time", 2);
  App.Incomplete = true;
  return false;
}

void tKillPlan::Carry() {
  // The uplinks of each area, taken before the kills remove the links.
  std::vector<tNodeHandle> Uplinks;                 // in the order first met
  std::vector<std::vector<std::size_t>> AreasOf;    // planned areas by uplink
  std::vector<std::vector<tNodeHandle>> UplinksOf(Tags.size());
  for (std::size_t I = 0; I < Tags.size() && AskUplinks; ++I) {
    for (const tNodeHandle Node : App.Config->Links(App.Config->FindArea(Tags[I]))) {
      if (!App.Options().FromAddrs.Contains(App.Config->NodeAddr(Node))) continue;
      UplinksOf[I].push_back(Node);
      auto At = std::find(Uplinks.begin(), Uplinks.end(), Node);
      if (At == Uplinks.end()) {
        Uplinks.push_back(Node);
        AreasOf.emplace_back();
        At = Uplinks.end() - 1;
      }
      AreasOf[static_cast<std::size_t>(At - Uplinks.begin())].push_back(I);
    }
  }
  // An area its uplink was not asked to drop stays: killed, it would only be
  // made again from the uplink's feed.
  std::vector<bool> Keep(Tags.size(), false);
  for (std::size_t U = 0; U < Uplinks.size(); ++U) {
    std::vector<tShortString> Lines;
    for (const std::size_t I : AreasOf[U]) Lines.push_back("-" + Tags[I]);
    if (App.SendAreaFixRequests(Uplinks[U], Lines)) {
      for (const std::size_t I : AreasOf[U]) {
        Keep[I] = true;
        App.Log("!area [" + Tags[I] + "] is not killed: the request to [" + App.Config->NodeAddr(Uplinks[U]) +
                    "] to drop it could not be written",
                2);
      }
      continue;
    }
    ++Requests;
    App.Log(".asked [" + App.Config->NodeAddr(Uplinks[U]) + "] to drop " + Count(Lines.size(), "area") + ";", 1);
  }
  for (std::size_t I = 0; I < Tags.size(); ++I) {
    if (Keep[I]) continue;
    App.KillArea(Tags[I]);
    if (App.Config->FindArea(Tags[I]) == kNoArea) {
      ++Killed;
      ++App.Chores.Kills;
    }
  }
  Totals();
}

void tKillPlan::Totals() {
  App.Log(Job + ": " + Count(static_cast<std::size_t>(Killed), "area") + " killed, " +
              Count(static_cast<std::size_t>(Requests), "request") + " written",
          2);
}

}  // namespace torv
