// The /link job: a pass-through area becomes local with a new,
// empty base under its group's default path; an area FastEcho does not know is
// requested from the first uplink.
#include "app/jobs.h"

#include "msgbase/base_kinds.h"
#include "platform/file.h"
#include "util/strings.h"

namespace torv {

void Link(tJobContext& Job, tShortString Tag) {
  if (Tag.empty()) return;
  Job.Log("linking area [" + Tag + "]...", 2);
  const tAreaHandle Area = Job.Config.FindArea(Tag);
  if (Area != kNoArea) {
    if (!Job.Config.IsPassThrough(Area)) {
      Job.Log(".area [" + Tag + "] is already local base;", 1);
      return;
    }
    // Every check comes before the first change, so a refused area stays as it was.
    if (Job.EditRefused(Area)) return;
    const tShortString Group = Job.Config.AreaGroup(Area);
    const tBaseKind* Kind = Job.Config.GroupKind(Group);
    if (Kind == nullptr) {
      Job.Log(".cannot link area [" + Tag + "], group has no usable defaults!", 2);
      Job.Log("group [" + Group + "] of [" + Job.Options().FastEchoConfig +
              "] has no default *.msg, Squish or JAM storage for new bases",
          2);
      return;
    }
    tShortString Path = Job.Config.GroupPath(Group);
    if (!Path.empty() && Path.back() != '/' && Path.back() != ':' && Path.back() != '\\') Path += '\\';
    Path += NewSerial(Job.Env);
    if (Path.size() > Job.Config.MaxBasePath()) {
      Job.Log(".cannot link area [" + Tag + "], path too long!", 2);
      Job.Log("the new path [" + Path + "] is longer than the " +
              IntToStr(static_cast<std::int64_t>(Job.Config.MaxBasePath())) + " characters an area of [" +
              Job.Options().FastEchoConfig + "] holds",
          2);
      return;
    }
    // Without its base the area would be local with no base: it stays as it was.
    const tShortString Spec = AreaBaseSpec(Kind, Path);
    if (Job.Queue.MakeBase(Spec)) {
      Job.Log(".cannot link area [" + Tag + "], unable to create base [" + Spec + "]!", 2);
      Job.MarkIncomplete();
      return;
    }
    Job.Config.ChangeBase(Area, *Kind, Path);
    Job.Config.MarkChanged();
    Job.Log(".area [" + Tag + "] seted to local base;", 1);
    Job.Summary().Local.push_back({Tag, {}, Spec});
    return;
  }
  if (Job.Options().FromAddrs.empty()) {
    Job.Log(".cannot request area [" + Tag + "], cause system have no uplinks!", 2);
    return;
  }
  const tShortString Uplink = Job.Options().FromAddrs[0];
  const tNodeHandle Node = Job.Config.FindNode(Uplink);
  if (Node == kNoNode) {
    Job.Log("link " + Uplink + "] not found in [" + Job.Options().FastEchoConfig + "]!", 2);
    return;
  }
  if (Job.SendAreaFixRequest(Node, "+" + Tag)) return;
  Job.Log(".area [" + Tag + "] requested from [" + Job.Config.NodeAddr(Node) + "];", 2);
}

}  // namespace torv
