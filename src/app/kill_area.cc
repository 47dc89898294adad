// KillArea: removing an area an uplink dropped, with its base files, the
// notices for its downlinks and the killed-area record; and the base spec and
// base erase of an area, shared with /unlink.
#include "app/application.h"

#include "msgbase/base_kinds.h"
#include "util/dates.h"

namespace torv {

tShortString tApplication::AreaBaseSpec(int Storage, std::string_view Path) {
  const tBaseKind* Kind = KindOfStorage(Storage);
  if (Kind == nullptr) return tShortString(Path);
  return tShortString(1, Kind->Letter) + tShortString(Path);
}

void tApplication::EraseAreaBase(int Area) {
  // Hudson, pass-through and unknown codes have no files named by the path; a
  // bare path would be taken for a *.msg directory and emptied.
  const int Storage = Config.AreaStorage(Area);
  const tShortString Path = Config.AreaPath(Area);
  if (Path.empty() || !HasLocalBase(Storage)) return;
  QueueErase(Config.AreaName(Area), AreaBaseSpec(Storage, Path));
}

void tApplication::KillArea(const tShortString& Tag) {
  const int Area = Config.FindArea(Tag);
  if (Area < 0) {
    Log(".area [" + Tag + "] not found;", 1);
    return;
  }
  if (Config.AreaType(Area) != 0) {
    if (EchoMailOnly) {
      Log(".area [" + Tag + "] is'nt echomail;", 1);
      return;
    }
    Log("WARNING: area [" + Tag + "] is'nt echomail;", 2);
  }
  if (IsAreaExcluded(Tag)) {
    Log("!area [" + Tag + "]: access denied;", 1);
    return;
  }
  if (RemoveBase) EraseAreaBase(Area);

  // Uplinks (the FromAddr addresses) dropped the area themselves and get no notice.
  const tShortString Desc = Config.AreaDesc(Area);
  int Node = -1;
  Config.NextLink(Node, Tag, true);
  while (!Config.LinkEnd()) {
    const tShortString Addr = Config.NodeAddr(Node);
    if (!FromAddrs.Contains(Addr)) NotifyLists->Queue(Addr, Tag, Desc, NowUnix());
    Config.NextLink(Node, Tag, false);
  }
  NotifyLists->Queue(Config.AkaAddr(0), Tag, Desc, NowUnix());

  Config.RemoveArea(Area);
  Log(".area [" + Tag + "] removed;", 2);
  Summary.Killed.push_back(Tag);
  KilledAreas->Add(Tag, NowUnix());
  ConfigChanged = true;
}

}  // namespace torv
