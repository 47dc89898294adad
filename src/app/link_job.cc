// The /link job of tApplication: a pass-through area becomes local with a new,
// empty base under its group's default path; an area FastEcho does not know is
// requested from the first uplink.
#include "app/application.h"

#include "msgbase/base_kinds.h"
#include "platform/env.h"
#include "platform/file.h"
#include "util/strings.h"

namespace torv {

void tApplication::Link(tShortString Tag) {
  if (Tag.empty()) return;
  Log("linking area [" + Tag + "]...", 2);
  const tAreaHandle Area = Config->FindArea(Tag);
  if (Area != kNoArea) {
    if (!Config->IsPassThrough(Area)) {
      Log(".area [" + Tag + "] is already local base;", 1);
      return;
    }
    // Every check comes before the first change, so a refused area stays as it was.
    const tShortString Group = Config->AreaGroup(Area);
    const tBaseKind* Kind = Config->GroupKind(Group);
    if (Kind == nullptr) {
      Log(".cannot link area [" + Tag + "], group has no usable defaults!", 2);
      Log("group [" + Group + "] of [" + Options().FastEchoConfig +
              "] has no default *.msg, Squish or JAM storage for new bases",
          2);
      return;
    }
    tShortString Path = Config->GroupPath(Group);
    if (!Path.empty() && Path.back() != '/' && Path.back() != ':' && Path.back() != '\\') Path += '\\';
    Path += NewSerial(CurrentEnv());
    if (Path.size() > Config->MaxBasePath()) {
      Log(".cannot link area [" + Tag + "], path too long!", 2);
      Log("the new path [" + Path + "] is longer than the " +
              IntToStr(static_cast<std::int64_t>(Config->MaxBasePath())) + " characters an area of [" +
              Options().FastEchoConfig + "] holds",
          2);
      return;
    }
    // Opening a base that does not exist creates it empty; it is closed at once.
    // Without it the area would be local with no base: it stays as it was.
    const tShortString Spec = AreaBaseSpec(Kind, Path);
    if (DryRun) {
      Log(".would create base [" + Spec + "]", 1);
      PreviewBases.insert(Spec.str().substr(0, 1) + PathKey(Path));
    } else if (!OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyAll)) {
      Log(".cannot link area [" + Tag + "], unable to create base [" + Spec + "]!", 2);
      Incomplete = true;
      return;
    }
    Config->ChangeBase(Area, *Kind, Path);
    Config->MarkChanged();
    Log(".area [" + Tag + "] seted to local base;", 1);
    Summary.Local.push_back({Tag, {}, Spec});
    return;
  }
  if (Options().FromAddrs.empty()) {
    Log(".cannot request area [" + Tag + "], cause system have no uplinks!", 2);
    return;
  }
  const tShortString Uplink = Options().FromAddrs[0];
  const tNodeHandle Node = Config->FindNode(Uplink);
  if (Node == kNoNode) {
    Log("link " + Uplink + "] not found in [" + Options().FastEchoConfig + "]!", 2);
    return;
  }
  if (SendAreaFixRequest(Node, "+" + Tag)) return;
  Log(".area [" + Tag + "] requested from [" + Config->NodeAddr(Node) + "];", 2);
}

}  // namespace torv
