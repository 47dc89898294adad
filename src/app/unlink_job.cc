// The /unlink job of tApplication: an area with several links becomes
// pass-through, one with a single link is unsubscribed from that node's
// AreaFix, one without links is killed.
#include "app/application.h"

#include "fecfg/fastecho_format.h"
#include "msgbase/base_kinds.h"

namespace torv {

void tApplication::Unlink(tShortString Tag) {
  if (Tag.empty()) return;
  Log("unlinking area [" + Tag + "]...", 2);
  const int Area = Config.FindArea(Tag);
  if (Area < 0) {
    Log(".area [" + Tag + "] not found;", 2);
    return;
  }
  if (Config.AreaStorage(Area) == fastecho::kStoragePassThrough) {
    Log(".area [" + Tag + "] already passrhrough;", 2);
    return;
  }
  // Two steps of the link cursor tell none, one and more than one apart.
  int Node = -1;
  Config.NextLink(Node, Tag, true);
  Config.NextLink(Node, Tag, false);
  if (!Config.LinkEnd()) {
    const int Storage = Config.AreaStorage(Area);
    const tShortString Path = Config.AreaPath(Area);
    Config.SetAreaStorage(fastecho::kStoragePassThrough, Area);
    ConfigChanged = true;
    Log(".area [" + Tag + "] seted to passthrough;", 1);
    Summary.PassThrough.push_back(Tag);
    // Only codes with a local base name files by the path (see EraseAreaBase).
    if (RemoveBase && !Path.empty() && HasLocalBase(Storage)) QueueErase(Config.AreaName(Area), AreaBaseSpec(Storage, Path));
  } else {
    Config.NextLink(Node, Tag, true);
    if (Node < 0) {
      KillArea(Tag);
    } else if (!SendAreaFixRequest(Node, "-" + Tag)) {
      Log(".area [" + Tag + "] unlinked from [" + Config.NodeAddr(Node) + "];", 1);
    }
  }
  Log("done!", 2);
}

}  // namespace torv
