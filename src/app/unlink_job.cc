// The /unlink job of tApplication: an area with several links becomes
// pass-through, one with a single link is unsubscribed from that node's
// AreaFix, one without links is killed.
#include "app/application.h"

#include <vector>

namespace torv {

void tApplication::Unlink(tShortString Tag) {
  if (Tag.empty()) return;
  Log("unlinking area [" + Tag + "]...", 2);
  const tAreaHandle Area = Config->FindArea(Tag);
  if (Area == kNoArea) {
    Log(".area [" + Tag + "] not found;", 2);
    return;
  }
  if (Config->IsPassThrough(Area)) {
    Log(".area [" + Tag + "] already passrhrough;", 2);
    return;
  }
  const std::vector<tNodeHandle> Links = Config->Links(Area);
  if (Links.size() > 1) {
    const tBaseKind* Kind = Config->AreaKind(Area);
    const tShortString Path = Config->AreaPath(Area);
    Config->SetPassThrough(Area);
    Config->MarkChanged();
    Log(".area [" + Tag + "] seted to passthrough;", 1);
    Summary.PassThrough.push_back(Tag);
    // Only an area with a base kind names files by its path (see EraseAreaBase).
    if (Options().RemoveBase && !Path.empty() && Kind != nullptr)
      QueueErase(Config->AreaTag(Area), AreaBaseSpec(Kind, Path));
  } else if (Links.empty()) {
    KillArea(Tag);
  } else if (!SendAreaFixRequest(Links[0], "-" + Tag)) {
    Log(".area [" + Tag + "] unlinked from [" + Config->NodeAddr(Links[0]) + "];", 1);
  }
  Log("done!", 2);
}

}  // namespace torv
