// KillArea: removing an area an uplink dropped, with its base files, the
// notices for its downlinks and the killed-area record; and the base erase of
// an area.
#include "app/job_context.h"

#include "app/kill_plan.h"
#include "util/dates.h"

namespace torv {

void tJobContext::EraseAreaBase(tAreaHandle Area) {
  // An area without a base kind (pass-through, Hudson) has no files named by
  // the path; a bare path would be taken for a *.msg directory and emptied.
  const tBaseKind* Kind = Config.AreaKind(Area);
  const tShortString Path = Config.AreaPath(Area);
  if (Path.empty() || Kind == nullptr) return;
  QueueErase(Config.AreaTag(Area), AreaBaseSpec(Kind, Path));
}

bool tJobContext::EditRefused(tAreaHandle Area) {
  const tShortString Why = Config.EditRefusal(Area);
  if (Why.empty()) return false;
  Log("!area [" + Config.AreaTag(Area) + "] is left as it is: " + Why, 2);
  MarkIncomplete();
  return true;
}

bool tJobContext::KillArea(const tShortString& Tag) {
  // A scan under MaxKills plans its kills first (app/kill_plan.h).
  if (Chores.Collecting != nullptr) return Chores.Collecting->Add(Tag) == tPlanned::kRefused;
  const tAreaHandle Area = Config.FindArea(Tag);
  if (Area == kNoArea) {
    Log(".area [" + Tag + "] not found;", 1);
    return false;
  }
  if (!Config.IsEchomail(Area)) {
    if (Options().EchoMailOnly) {
      Log(".area [" + Tag + "] is'nt echomail;", 1);
      return false;
    }
    Log("WARNING: area [" + Tag + "] is'nt echomail;", 2);
  }
  if (IsAreaExcluded(Tag)) {
    Log("!area [" + Tag + "]: access denied;", 1);
    return false;
  }
  if (EditRefused(Area)) return true;
  if (Options().RemoveBase) EraseAreaBase(Area);

  // Uplinks (the FromAddr addresses) dropped the area themselves and get no notice.
  const tShortString Desc = Config.AreaDesc(Area);
  for (const tNodeHandle Node : Config.Links(Area)) {
    const tShortString Addr = Config.NodeAddr(Node);
    if (!Options().FromAddrs.Contains(Addr)) NotifyLists.Queue(Addr, Tag, Desc, NowUnix(Env));
  }
  NotifyLists.Queue(Config.AkaAddr(0), Tag, Desc, NowUnix(Env));

  Config.RemoveArea(Area);
  Log(".area [" + Tag + "] removed;", 2);
  Summary().Killed.push_back(Tag);
  KilledAreas.Add(Tag, NowUnix(Env));
  Config.MarkChanged();
  return false;
}

}  // namespace torv
