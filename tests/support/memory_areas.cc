// The in-memory area model of the tests.
#include "support/memory_areas.h"

#include <algorithm>

#include "areas/fastecho_areas.h"
#include "fecfg/fastecho_config.h"
#include "util/strings.h"

namespace torv {

namespace {

// The two storage codes Load describes in words of their own; any other code appears as its
// number.
constexpr int kPassThroughCode = 7;
constexpr int kHudsonCode = 0;

// zone:net/node[.point] of an address text split at '.', '/', ':' and '@'; a
// missing or non-numeric number is 0.
tShortString CanonicalAddr(std::string_view Text) {
  unsigned Numbers[4] = {0, 0, 0, 0};
  std::size_t Word = 0, Start = 0;
  for (std::size_t I = 0; I <= Text.size() && Word < 4; ++I) {
    if (I < Text.size() && std::string_view("./:@").find(Text[I]) == std::string_view::npos) continue;
    if (I > Start) {
      const std::string_view W = Text.substr(Start, I - Start);
      unsigned V = 0;
      bool Digits = true;
      for (char C : W) {
        if (C < '0' || C > '9') Digits = false;
        // A non-digit makes V meaningless, but unsigned arithmetic just wraps and Digits discards
        // the result.
        V = V * 10 + static_cast<unsigned>(C - '0');
      }
      // "2:5020/1@fidonet" gives 2, 5020, 1 and, for the domain, 0, so it becomes "2:5020/1". In
      // "2:5020/1.1@fidonet" the four numbers are full before the domain is reached.
      Numbers[Word++] = Digits ? V : 0;
    }
    Start = I + 1;
  }
  tShortString S = IntToStr(Numbers[0]) + ":" + IntToStr(Numbers[1]) + "/" + IntToStr(Numbers[2]);
  // A point of 0 is left out, so "2:5020/1.0" and "2:5020/1" compare equal.
  if (Numbers[3] != 0) S += "." + IntToStr(Numbers[3]);
  return S;
}

}  // namespace

std::unique_ptr<tAreaConfig> NewMemoryAreas() { return std::make_unique<tMemoryAreas>(); }

// Returns true on failure. The lists are cleared after the file has been read, so a failed load
// sets Error and leaves the earlier model in place.
bool tMemoryAreas::Load(tEnv& Env, std::string_view File) {
  tFastEchoConfig C;
  if (C.Load(Env, File)) {
    Error = C.ErrorText();
    return true;
  }
  Error.clear();
  Loaded = C.Image();
  AreaList.clear();
  NodeList.clear();
  GroupList.clear();
  AkaList.clear();
  ClearChanged();
  // Areas and nodes are stored in file order, so a handle is both the index in the list and the
  // position in the file. Stage depends on this.
  for (int I = 0; I < C.AreaCount(); ++I) {
    tArea A;
    A.Tag = C.AreaName(I);
    A.Desc = C.AreaDesc(I);
    A.Path = C.AreaPath(I);
    if (const char G = C.AreaGroup(I); G != kNoGroup) A.Group = tShortString(1, G);
    const int Code = C.AreaStorage(I);
    A.Kind = KindOfFastEchoStorage(Code);
    A.PassThrough = Code == kPassThroughCode;
    // Filled in for areas that have a kind as well; code 5 gives "of storage code 5".
    A.NoKind = Code == kHudsonCode          ? tShortString("a Hudson area")
               : Code == kPassThroughCode ? tShortString("a pass-through area")
                                          : "of storage code " + IntToStr(Code);
    A.Storage = "storage code " + IntToStr(Code);
    A.Echomail = C.AreaType(I) == 0;
    A.Passive = C.IsPassive(I);
    A.Links = C.AreaLinks(I);
    AreaList.push_back(A);
  }
  // The copy Stage compares with; it must be taken before any edit.
  AsLoaded = AreaList;
  for (int N = 0; N < C.NodeCount(); ++N) {
    NodeList.push_back({C.NodeAddr(N), C.NodeName(N), C.NodeAfixPassword(N), C.NodeAka(N)});
  }
  for (int G = 0; GroupChar(G) != kNoGroup; ++G) {
    const char Group = GroupChar(G);
    GroupList[std::string(1, Group)] = {KindOfFastEchoStorage(C.GroupStorage(Group)), C.GroupPath(Group)};
  }
  // Stops at the first empty address, so the list has no gaps and its index is the AKA number.
  for (int Aka = 0; !C.AkaAddr(Aka).empty(); ++Aka) AkaList.push_back(C.AkaAddr(Aka));
  Sysop = C.SysopName(0);
  Netmail = C.NetmailPath();
  BusyFlag = C.BusyFlagName();
  MaxPath = 56;
  return false;
}

// A negative handle, one past the end and a removed area all give nullptr, which the getters turn
// into empty values.
const tMemoryAreas::tArea* tMemoryAreas::Get(tAreaHandle A) const {
  if (A < 0 || static_cast<std::size_t>(A) >= AreaList.size() || !AreaList[static_cast<std::size_t>(A)].Live) return nullptr;
  return &AreaList[static_cast<std::size_t>(A)];
}

tMemoryAreas::tArea* tMemoryAreas::Get(tAreaHandle A) {
  return const_cast<tArea*>(static_cast<const tMemoryAreas*>(this)->Get(A));
}

const tMemoryAreas::tNode* tMemoryAreas::Node(tNodeHandle N) const {
  if (N < 0 || static_cast<std::size_t>(N) >= NodeList.size()) return nullptr;
  return &NodeList[static_cast<std::size_t>(N)];
}

// Handles are not renumbered: with area 1 of three removed, the result is 0 and 2.
std::vector<tAreaHandle> tMemoryAreas::Areas() const {
  std::vector<tAreaHandle> All;
  for (std::size_t I = 0; I < AreaList.size(); ++I) {
    if (AreaList[I].Live) All.push_back(static_cast<tAreaHandle>(I));
  }
  return All;
}

std::size_t tMemoryAreas::AreaCount() const { return Areas().size(); }

tAreaHandle tMemoryAreas::FindArea(std::string_view Tag) const {
  const tShortString Want = UpStr(Tag);
  for (std::size_t I = 0; I < AreaList.size(); ++I) {
    if (AreaList[I].Live && UpStr(AreaList[I].Tag) == Want) return static_cast<tAreaHandle>(I);
  }
  return kNoArea;
}

std::vector<tNodeHandle> tMemoryAreas::Links(tAreaHandle A) const {
  return Get(A) ? Get(A)->Links : std::vector<tNodeHandle>();
}

// Addr is normalised but the stored addresses are not, so a node added by hand must already be in
// CanonicalAddr's form, without a ".0" point.
tNodeHandle tMemoryAreas::FindNode(std::string_view Addr) const {
  const tShortString Want = CanonicalAddr(Addr);
  for (std::size_t N = 0; N < NodeList.size(); ++N) {
    if (NodeList[N].Addr == Want) return static_cast<tNodeHandle>(N);
  }
  return kNoNode;
}

std::vector<tShortString> tMemoryAreas::Groups() const {
  std::vector<tShortString> All;
  for (const auto& [Group, Defaults] : GroupList) All.push_back(tShortString(Group));
  return All;
}

// nullptr can mean an unknown group or a group whose default storage has no kind.
const tBaseKind* tMemoryAreas::GroupKind(const tShortString& G) const {
  auto It = GroupList.find(std::string(G.view()));
  return It == GroupList.end() ? nullptr : It->second.Kind;
}

tShortString tMemoryAreas::GroupPath(const tShortString& G) const {
  auto It = GroupList.find(std::string(G.view()));
  return It == GroupList.end() ? tShortString() : It->second.Path;
}

tShortString tMemoryAreas::AkaAddr(int Aka) const {
  if (Aka < 0 || static_cast<std::size_t>(Aka) >= AkaList.size()) return {};
  return AkaList[static_cast<std::size_t>(Aka)];
}

// Marks the area instead of erasing it: erasing would shift the later handles and break the
// pairing with AsLoaded.
void tMemoryAreas::RemoveArea(tAreaHandle A) {
  if (tArea* Area = Get(A)) Area->Live = false;
}

// A kind without a FastEcho storage code leaves the area unchanged and reports nothing. The
// address of Kind is stored, so the object must outlive the model. A path of 60 characters is cut
// to the first 56 under the default MaxPath.
void tMemoryAreas::ChangeBase(tAreaHandle A, const tBaseKind& Kind, std::string_view Path) {
  tArea* Area = Get(A);
  if (!Area || FastEchoStorageOf(Kind) < 0) return;
  Area->Kind = &Kind;
  Area->PassThrough = false;
  Area->Path = Path.substr(0, MaxPath);
}

// The path stays as it was, so Stage writes a changed storage code and no new path.
void tMemoryAreas::SetPassThrough(tAreaHandle A) {
  tArea* Area = Get(A);
  if (!Area) return;
  Area->Kind = nullptr;
  Area->PassThrough = true;
  Area->NoKind = "a pass-through area";
  Area->Storage = "storage code 7";
}

void tMemoryAreas::RemoveLink(tAreaHandle A, tNodeHandle N) {
  tArea* Area = Get(A);
  if (!Area) return;
  Area->Links.erase(std::remove(Area->Links.begin(), Area->Links.end(), N), Area->Links.end());
}

// Replays the differences on a fresh reader built from Loaded; the model is not touched, so a
// second call starts from the same bytes. An image that cannot be read gives an empty list.
std::vector<tStagedFile> tMemoryAreas::Stage(const tShortString& MainFile) const {
  tFastEchoConfig C;
  if (C.LoadImage(Loaded)) return {};
  // The edits by position while every area is still in place, then the
  // removals from the last area back.
  for (std::size_t I = 0; I < AsLoaded.size() && I < AreaList.size(); ++I) {
    const tArea& Was = AsLoaded[I];
    const tArea& Now = AreaList[I];
    if (!Now.Live) continue;
    const int At = static_cast<int>(I);
    // An untouched area keeps its code even if no kind stands for it, such as 5. A changed area
    // must be pass-through or have a Kind, since Kind is dereferenced here; ChangeBase and
    // SetPassThrough see to that, and lists edited by hand must too.
    if (Now.Kind != Was.Kind || Now.PassThrough != Was.PassThrough) {
      C.SetAreaStorage(Now.PassThrough ? kPassThroughCode : FastEchoStorageOf(*Now.Kind), At);
    }
    if (Now.Path != Was.Path) C.SetAreaPath(Now.Path, At);
    // Looks for links that have gone; a link added to Now.Links is not written.
    for (const tNodeHandle N : Was.Links) {
      if (std::find(Now.Links.begin(), Now.Links.end(), N) == Now.Links.end()) C.RemoveLink(N, At);
    }
  }
  for (std::size_t I = std::min(AsLoaded.size(), AreaList.size()); I-- > 0;) {
    // Going backwards keeps the remaining positions valid: with 1 and 3 removed, 3 goes first and
    // 1 is still at 1. In rising order, the old area 4 would be at 3 by then.
    if (!AreaList[I].Live) C.RemoveArea(static_cast<int>(I));
  }
  return {{MainFile, C.Image()}};
}

}  // namespace torv
