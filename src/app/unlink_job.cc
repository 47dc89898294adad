// The /unlink job: an area with several links becomes
// pass-through, one with a single link is unsubscribed from that node's
// AreaFix, one without links is killed.
#include "app/jobs.h"

#include <vector>

namespace torv {

void Unlink(tJobContext& Job, tShortString Tag) {
  if (Tag.empty()) return;
  Job.Log("unlinking area [" + Tag + "]...", 2);
  const tAreaHandle Area = Job.Config.FindArea(Tag);
  if (Area == kNoArea) {
    Job.Log(".area [" + Tag + "] not found;", 2);
    return;
  }
  if (Job.Config.IsPassThrough(Area)) {
    Job.Log(".area [" + Tag + "] already passrhrough;", 2);
    return;
  }
  const std::vector<tNodeHandle> Links = Job.Config.Links(Area);
  if (Links.size() > 1) {
    if (Job.EditRefused(Area)) return;
    const tBaseKind* Kind = Job.Config.AreaKind(Area);
    const tShortString Path = Job.Config.AreaPath(Area);
    Job.Config.SetPassThrough(Area);
    Job.Config.MarkChanged();
    Job.Log(".area [" + Tag + "] seted to passthrough;", 1);
    Job.Summary().PassThrough.push_back(Tag);
    // Only an area with a base kind names files by its path (see EraseAreaBase).
    if (Job.Options().RemoveBase && !Path.empty() && Kind != nullptr)
      Job.QueueErase(Job.Config.AreaTag(Area), AreaBaseSpec(Kind, Path));
  } else if (Links.empty()) {
    Job.KillArea(Tag);
  } else if (!Job.SendAreaFixRequest(Links[0], "-" + Tag)) {
    Job.Log(".area [" + Tag + "] unlinked from [" + Job.Config.NodeAddr(Links[0]) + "];", 1);
  }
  Job.Log("done!", 2);
}

}  // namespace torv
