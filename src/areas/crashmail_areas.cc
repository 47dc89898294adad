// tCrashmailAreas: the area model of crashmail.prefs. The file is kept as its
// lines; an area knows the line that makes it and the lines crashmail gives
// it (the keywords after it up to the next area), so an edit touches those
// and nothing else. Handles are the areas' places in the file's order.
#include "areas/crashmail_areas.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "areas/crashmail_address.h"
#include "areas/crashmail_prefs_edit.h"
#include "areas/crashmail_prefs_text.h"
#include "platform/file.h"
#include "util/files.h"
#include "util/strings.h"

namespace torv {

namespace {

// Reads crashmail.prefs into areas, nodes, AKAs and groups, and edits it by rewriting or dropping
// single lines of the kept text. Load runs Read, SplitPrefsLines and Parse in that order; Parse
// fills the lists with line numbers that index Lines. Getters answer mostly from those lists,
// while Links reads the EXPORT lines afresh, so it sees earlier edits. An edit changes the line
// text and the matching fields together, or marks lines in Gone. Stage joins the lines not marked
// and offers a file if the bytes differ from those loaded.
struct tTypeName {
  std::string_view Name;
  char Letter;
};

// Pairs crashmail's type words with the letters that name base kinds. The words must stay in upper
// case, because KindOfCrashmailType compares them with upper-cased input, and CrashmailTypeOf
// gives them out as they are.
constexpr tTypeName kTypeNames[] = {{"MSG", 'F'}, {"JAM", 'J'}, {"SQUISH", 'S'}};

// crashmail keeps 79 bytes of an area's path: a longer one is cut, and the
// tosser writes its messages into the base the cut path names.
constexpr std::size_t kMaxPath = 79;
// An edit makes an AREA line at most this much longer (a path with every byte
// escaped, its quotes and the type), an EXPORT line at most a node's address.
constexpr std::size_t kAreaLineGrowth = 2 * kMaxPath + 16;
// Taking a node off can force the next one to be spelled out, since its short form leaned on the
// one removed. The longest address, 65535:65535/65535.65535, has 23 characters, which leaves one
// for a blank.
constexpr std::size_t kExportLineGrowth = 24;

// The keywords crashmail gives to the area before them, and to the node.
constexpr std::string_view kAreaKeywords[] = {"EXPORT",   "IMPORT",    "BANNED",      "DESCRIPTION",
                                              "GROUP",    "KEEPNUM",   "KEEPDAYS",    "UNCONFIRMED",
                                              "MANDATORY", "DEFREADONLY", "IGNOREDUPES", "IGNORESEENBY"};

// Key must be in upper case already, as Parse makes it; the comparison is exact.
bool IsAreaKeyword(std::string_view Key) {
  return std::find(std::begin(kAreaKeywords), std::end(kAreaKeywords), Key) != std::end(kAreaKeywords);
}

// The role decides who sees an area. Get hides kTemplate entirely; Areas and FindArea also pass
// over kNetmail and kBad, though Get still accepts their handles.
enum class tRole { kEcho, kNetmail, kLocal, kBad, kTemplate };

// A handle is an index into AreaList or NodeList. Removal clears Live but leaves the entry in
// place, which keeps the other handles valid.
class tCrashmailAreas final : public tAreaConfig {
 public:
  bool Load(tEnv& Env, std::string_view File) override;
  tShortString ErrorText() const override { return Error; }

  std::vector<tAreaHandle> Areas() const override {
    std::vector<tAreaHandle> All;
    for (std::size_t I = 0; I < AreaList.size(); ++I) {
      // The netmail and bad areas are crashmail's own, as in FastEcho, where no
      // area list holds them.
      if (AreaList[I].Live && AreaList[I].Role != tRole::kTemplate && AreaList[I].Role != tRole::kNetmail &&
          AreaList[I].Role != tRole::kBad) {
        All.push_back(static_cast<tAreaHandle>(I));
      }
    }
    return All;
  }
  std::size_t AreaCount() const override { return Areas().size(); }
  // Tags are matched in upper case and the first usable area in file order wins. Removed areas
  // stay in ByTag, so Get has to filter them here. Netmail and bad areas are stepped over, which
  // lets an echo area sharing such a tag still be found.
  tAreaHandle FindArea(std::string_view Tag) const override {
    const auto It = ByTag.find(UpStr(Tag).str());
    if (It == ByTag.end()) return kNoArea;
    for (const tAreaHandle A : It->second) {
      if (Get(A) && Get(A)->Role != tRole::kNetmail && Get(A)->Role != tRole::kBad) return A;
    }
    return kNoArea;
  }
  tShortString AreaTag(tAreaHandle A) const override { return Get(A) ? Get(A)->Tag : tShortString(); }
  tShortString AreaDesc(tAreaHandle A) const override { return Get(A) ? Get(A)->Desc : tShortString(); }
  tShortString AreaGroup(tAreaHandle A) const override { return Get(A) ? Get(A)->Group : tShortString(); }
  const tBaseKind* AreaKind(tAreaHandle A) const override { return Get(A) ? Get(A)->Kind : nullptr; }
  tShortString AreaPath(tAreaHandle A) const override { return Get(A) ? Get(A)->Path : tShortString(); }
  bool IsEchomail(tAreaHandle A) const override { return Get(A) && Get(A)->Role == tRole::kEcho; }
  // Tests the type text and not Kind: a type missing from kTypeNames leaves Kind null, yet such an
  // area does have a base and is not pass-through.
  bool IsPassThrough(tAreaHandle A) const override { return Get(A) && Get(A)->Type.empty(); }
  bool IsPassive(tAreaHandle) const override { return false; }
  tShortString NoKindText(tAreaHandle A) const override {
    if (!Get(A)) return {};
    return Get(A)->Type.empty() ? tShortString("a pass-through area") : "of base type " + Get(A)->Type;
  }
  tShortString StorageText(tAreaHandle A) const override {
    if (!Get(A)) return {};
    return Get(A)->Type.empty() ? tShortString("no base type: pass-through") : "base type " + Get(A)->Type;
  }
  std::vector<tNodeHandle> Links(tAreaHandle A) const override;

  std::size_t NodeCount() const override { return NodeList.size(); }
  // Addr needs a zone and a net; "5020/100" gives kNoNode.
  tNodeHandle FindNode(std::string_view Addr) const override {
    const std::optional<tCmAddr> Want = ParseCmAddr(Addr);
    return Want ? NodeOf(*Want) : kNoNode;
  }
  tShortString NodeAddr(tNodeHandle N) const override { return Node(N) ? CmAddrText(Node(N)->Addr) : tShortString(); }
  tShortString NodeName(tNodeHandle N) const override { return Node(N) ? Node(N)->Sysop : tShortString(); }
  // A REMOTEAF line takes precedence even when it gives no password; the result is then empty and
  // does not fall back to the AREAFIXINFO one.
  tShortString NodeAfixPassword(tNodeHandle N) const override {
    if (!Node(N)) return {};
    return Node(N)->HasRemoteAf ? Node(N)->RemotePassword : Node(N)->OwnPassword;
  }
  int NodeAka(tNodeHandle N) const override;

  std::vector<tShortString> Groups() const override { return GroupList; }
  const tBaseKind* GroupKind(const tShortString& G) const override {
    const tArea* T = TemplateOf(G);
    return T ? T->Kind : nullptr;
  }
  tShortString GroupPath(const tShortString& G) const override;
  tShortString AkaAddr(int Aka) const override {
    if (Aka < 0 || static_cast<std::size_t>(Aka) >= AkaList.size()) return {};
    return CmAddrText(AkaList[static_cast<std::size_t>(Aka)]);
  }
  tShortString SysopName() const override { return Sysop; }
  // The interface promises a *.msg folder, so a netmail area with another base kind is passed over
  // and the first of letter 'F' is used.
  tShortString NetmailPath() const override {
    for (const tArea& A : AreaList) {
      if (A.Live && A.Role == tRole::kNetmail && A.Kind != nullptr && A.Kind->Letter == 'F') return A.Path;
    }
    return {};
  }
  // Empty until a file is loaded, so that no flag called just ".busy" is named.
  tShortString BusyFlagName() const override { return File.empty() ? tShortString() : File + ".busy"; }
  bool BusyWhileFlagExists() const override { return true; }
  std::size_t MaxBasePath() const override { return kMaxPath; }
  tShortString FormatName() const override { return "crashmail.prefs"; }
  bool HasPassiveAreas() const override { return false; }
  std::vector<tShortString> AreaSideFiles(tAreaHandle A, std::string_view BasePath) const override {
    // JAM_HIGHWATER keeps the highest exported number beside the base; a
    // *.msg area keeps it in 1.msg, inside its folder.
    if (!Get(A) || Get(A)->Kind == nullptr || Get(A)->Kind->Letter != 'J') return {};
    return {tShortString(BasePath) + ".cmhw"};
  }
  tShortString EditRefusal(tAreaHandle A) const override { return Get(A) ? Get(A)->Refusal : tShortString(); }

  void RemoveArea(tAreaHandle A) override;
  void ChangeBase(tAreaHandle A, const tBaseKind& Kind, std::string_view Path) override;
  void SetPassThrough(tAreaHandle A) override;
  void RemoveLink(tAreaHandle A, tNodeHandle N) override;

  std::vector<tStagedFile> Stage(const tShortString& MainFile) const override;

 private:
  // What Parse learned about one area line. The line numbers index Lines, which keeps its length
  // after loading, so they stay right through later edits.
  struct tArea {
    bool Live = true;
    tRole Role = tRole::kEcho;
    std::size_t Line = 0;                 // the AREA line
    std::vector<std::size_t> Own;         // the lines crashmail gives it
    // Links and RemoveLink walk these; RemoveArea goes through Own, which is why an EXPORT line
    // must be recorded in both.
    std::vector<std::size_t> Exports;     // its EXPORT lines (also in Own)
    tShortString Tag, Desc, Group, Path;
    tShortString Type;                    // as the line writes it; "" for pass-through
    const tBaseKind* Kind = nullptr;
    // Empty means editable. Parse keeps the first reason it meets and does not overwrite it.
    tShortString Refusal;
  };
  struct tNode {
    tCmAddr Addr;
    tShortString Sysop, RemotePassword, OwnPassword;
    bool HasRemoteAf = false;
    // Stays empty when there is no PKTFROM line or its address cannot be read; NodeAka then goes
    // by net and zone.
    std::optional<tCmAddr> PktFrom;
  };

  [[nodiscard]] bool Read(tEnv& Env, std::string_view Name);
  [[nodiscard]] bool Parse();
  void AddGroup(std::string_view Name);
  tShortString LineName(std::size_t Line) const {
    return "[" + File + "] line " + IntToStr(static_cast<std::int64_t>(Line + 1));
  }
  // The gate for area handles: null for one out of range, removed or naming a template. Methods
  // taking a handle go through it, and so give the empty answers the interface promises.
  const tArea* Get(tAreaHandle A) const {
    if (A < 0 || static_cast<std::size_t>(A) >= AreaList.size()) return nullptr;
    const tArea& Area = AreaList[static_cast<std::size_t>(A)];
    return Area.Live && Area.Role != tRole::kTemplate ? &Area : nullptr;
  }
  // An area the jobs may edit; null for none or a refused one, which an edit
  // leaves as it is.
  tArea* Editable(tAreaHandle A) {
    const tArea* Area = Get(A);
    // Casting const away is sound, as Get returned an element of this object's own AreaList and
    // this method is not const.
    return Area && Area->Refusal.empty() ? const_cast<tArea*>(Area) : nullptr;
  }
  const tNode* Node(tNodeHandle N) const {
    return N >= 0 && static_cast<std::size_t>(N) < NodeList.size() ? &NodeList[static_cast<std::size_t>(N)] : nullptr;
  }
  // Compares the point as well, so 2:5020/100.1 does not match 2:5020/100. When two NODE lines
  // carry one address, the first is found.
  tNodeHandle NodeOf(const tCmAddr& Addr) const {
    for (std::size_t N = 0; N < NodeList.size(); ++N) {
      if (NodeList[N].Addr == Addr) return static_cast<tNodeHandle>(N);
    }
    return kNoNode;
  }
  const tArea* TemplateOf(const tShortString& Group) const;

  tShortString File, Error, Sysop;
  // The bytes as read, kept for Stage to compare its result with.
  std::string Loaded;
  std::vector<tPrefsLine> Lines;
  // Lines are marked here and not erased, since erasing one would shift the numbers the areas
  // hold.
  std::vector<bool> Gone;  // by line: removed by an edit
  std::vector<tArea> AreaList;
  std::vector<tNode> NodeList;
  std::vector<tCmAddr> AkaList;
  std::vector<tShortString> GroupList;
  // The areas by upper-case tag, in the file's order (templates aside).
  std::unordered_map<std::string, std::vector<tAreaHandle>> ByTag;
};

// Replaces the previous content entirely, so a model can be loaded again; handles from before the
// call no longer apply.
bool tCrashmailAreas::Load(tEnv& Env, std::string_view Name) {
  *this = tCrashmailAreas();
  File = Name;
  // The three steps return true on failure, and || stops at the first one, whose Error is
  // reported.
  if (Read(Env, Name) || SplitPrefsLines(Loaded, &Lines, &Error) || Parse()) {
    // The reset on the next line wipes Error too, so the reason is carried across it. A failed
    // load leaves an empty model with just that text.
    const tShortString Why = Error;
    *this = tCrashmailAreas();
    Error = Why;
    return true;
  }
  // Needs the final line count. Links, the edits and Stage index Gone without a bounds check.
  Gone.assign(Lines.size(), false);
  return false;
}

// Appends the file to Loaded, which Load has just emptied; true means failure, with Error set.
bool tCrashmailAreas::Read(tEnv& Env, std::string_view Name) {
  if (!FileExists(Env, Name)) {
    Error = "no such file";
    return true;
  }
  if (!IsPlainFile(Env, Name)) {
    Error = "not a plain file";
    return true;
  }
  tFile F;
  if (F.Open(Env, Name, kAccessRead + kDenyNone)) {
    Error = "cannot open the file: " + tShortString(std::strerror(F.Error()));
    return true;
  }
  const auto TooLarge = [&] {
    Error = "the file is larger than " + IntToStr(static_cast<std::int64_t>(kPrefsFileMax)) +
            " bytes, more than any crashmail.prefs";
    return true;
  };
  // Asked again of the opened file, since the name may have come to mean something else after the
  // check above.
  if (!F.IsRegular()) {
    Error = "not a plain file";
    return true;
  }
  // Refuses an oversized file before reading a byte; the loop repeats the limit against what
  // actually arrives.
  if (F.SizeWhenOpened() > static_cast<std::int64_t>(kPrefsFileMax)) return TooLarge();
  char Buf[16384];
  for (;;) {
    std::size_t Got = 0;
    if (F.Read(Buf, sizeof Buf, &Got)) {
      Error = "cannot read the file: " + tShortString(std::strerror(F.Error()));
      return true;
    }
    if (Got == 0) return false;
    // A file that grows while it is read is bounded all the same.
    if (Got > kPrefsFileMax - Loaded.size()) return TooLarge();
    Loaded.append(Buf, Got);
  }
}

// Groups are single characters, so just the first one of Name counts; duplicates are dropped and
// the order of first appearance is kept.
void tCrashmailAreas::AddGroup(std::string_view Name) {
  if (Name.empty()) return;
  const tShortString Group(Name.substr(0, 1));
  if (std::find(GroupList.begin(), GroupList.end(), Group) == GroupList.end()) GroupList.push_back(Group);
}

// Makes one pass over the lines, tracking the latest area and node, then builds ByTag and settles
// the COPY refusals. Keywords it does not know are ignored but stay in Lines, so Stage writes them
// back. True means failure, with Error naming the line.
bool tCrashmailAreas::Parse() {
  // These point into vectors that may reallocate as they grow, so each is set anew right after the
  // push_back that could have invalidated it.
  tArea* Current = nullptr;
  tNode* CurrentNode = nullptr;
  std::vector<std::pair<std::size_t, tShortString>> Copies;  // FILTER COPY lines and the areas they name
  for (std::size_t L = 0; L < Lines.size(); ++L) {
    const std::vector<tPrefsWord> W = PrefsWords(Lines[L].Text);
    if (W.empty()) continue;
    const tShortString Key = UpStr(W[0].Value);
    const std::string_view Arg1 = W.size() > 1 ? std::string_view(W[1].Value) : std::string_view();
    const tShortString Where = "line " + IntToStr(static_cast<std::int64_t>(L + 1));
    if (Key == "AREA" || Key == "NETMAIL" || Key == "LOCALAREA") {
      // An area line has three words (keyword, tag, AKA) when pass-through and five with a type
      // and path. Four means a type whose path is missing.
      if (W.size() < 3) {
        Error = Where + ": " + Key + " needs a tag and an AKA";
        return true;
      }
      if (W.size() == 4) {
        Error = Where + ": base type [" + W[3].Value + "] without a path";
        return true;
      }
      tArea A;
      A.Line = L;
      A.Tag = W[1].Value;
      const tShortString UpTag = UpStr(A.Tag);
      // The keyword decides first, so the special tags count on AREA lines alone: NETMAIL with the
      // tag BAD is still netmail.
      A.Role = Key == "NETMAIL"     ? tRole::kNetmail
               : Key == "LOCALAREA" ? tRole::kLocal
               : UpTag == "BAD"     ? tRole::kBad
               : UpTag == "DEFAULT" || UpTag.view().starts_with("DEFAULT_") ? tRole::kTemplate
                                                                            : tRole::kEcho;
      if (W.size() >= 5) {
        A.Type = W[3].Value;
        A.Kind = KindOfCrashmailType(A.Type);
        A.Path = W[4].Value;
      }
      // The edits rewrite this line, so one with extra words or without room for a longer base is
      // refused now, before a job can touch it. The area is still listed and readable.
      if (W.size() > 5) {
        A.Refusal = LineName(L) + " has words after the base path: edit it by hand";
      } else if (Lines[L].Text.size() + kAreaLineGrowth > kPrefsLineMax) {
        A.Refusal = LineName(L) + " is too long to take a new base: edit it by hand";
      }
      if (A.Role == tRole::kTemplate) {
        // The letters after "DEFAULT_" are groups: DEFAULT_AB adds A and B. A plain DEFAULT has 7
        // characters, and min keeps the start within them, so it adds none.
        for (char C : A.Tag.view().substr(std::min<std::size_t>(A.Tag.size(), 8))) AddGroup(std::string_view(&C, 1));
      }
      AreaList.push_back(A);
      Current = &AreaList.back();
    } else if (IsAreaKeyword(Key)) {
      // An area keyword belongs to the latest area line, even with NODE or other lines in between;
      // with no area yet it has no owner and the load fails.
      if (Current == nullptr) {
        Error = Where + ": " + Key + " before any AREA line";
        return true;
      }
      Current->Own.push_back(L);
      if (Key == "EXPORT") {
        Current->Exports.push_back(L);
        // Judged for each EXPORT line, yet one that is too long refuses the whole area, as an edit
        // may have to touch it.
        if (Lines[L].Text.size() + kExportLineGrowth > kPrefsLineMax && Current->Refusal.empty()) {
          Current->Refusal = LineName(L) + " is too long to take a node off: edit it by hand";
        }
      } else if (Key == "DESCRIPTION") {
        Current->Desc = Arg1;
      } else if (Key == "GROUP") {
        // Cut to one character, as in AddGroup, so that an area's group compares equal to an entry
        // of GroupList.
        Current->Group = Arg1.substr(0, 1);
        AddGroup(Arg1);
      }
    } else if (Key == "NODE") {
      const std::optional<tCmAddr> Addr = ParseCmAddr(Arg1);
      if (!Addr) {
        Error = Where + ": NODE [" + tShortString(Arg1) + "] is no node address";
        return true;
      }
      NodeList.push_back({*Addr, {}, {}, {}, false, std::nullopt});
      CurrentNode = &NodeList.back();
    } else if (Key == "AKA") {
      const std::optional<tCmAddr> Addr = ParseCmAddr(Arg1);
      if (!Addr) {
        Error = Where + ": AKA [" + tShortString(Arg1) + "] is no node address";
        return true;
      }
      AkaList.push_back(*Addr);
    } else if (Key == "SYSOP") {
      // The first SYSOP line with a name wins; later ones are ignored.
      if (Sysop.empty()) Sysop = Arg1;
    } else if (Key == "GROUPNAME") {
      AddGroup(Arg1);
    } else if (Key == "COPY") {
      // Put aside until the loop ends, because the area named may be defined further down.
      Copies.push_back({L, Arg1});
    } else if (CurrentNode != nullptr) {
      if (Key == "REMOTEAF") {
        CurrentNode->HasRemoteAf = true;
        // The password is the second argument; with the first alone it is empty, though
        // HasRemoteAf is set.
        CurrentNode->RemotePassword = W.size() > 2 ? W[2].Value : "";
      } else if (Key == "REMOTESYSOP") {
        CurrentNode->Sysop = Arg1;
      } else if (Key == "AREAFIXINFO") {
        CurrentNode->OwnPassword = Arg1;
      } else if (Key == "PKTFROM") {
        CurrentNode->PktFrom = ParseCmAddr(Arg1);
      } else if (Key == "DEFAULTGROUP") {
        AddGroup(Arg1);
      }
    }
  }
  // Runs in index order, so each tag's handles stand in file order and FindArea can take the
  // first.
  for (std::size_t A = 0; A < AreaList.size(); ++A) {
    if (AreaList[A].Role != tRole::kTemplate) ByTag[UpStr(AreaList[A].Tag).str()].push_back(static_cast<tAreaHandle>(A));
  }
  // crashmail refuses a file whose filter copies into an area it lacks.
  for (const auto& [Line, Tag] : Copies) {
    for (tArea& A : AreaList) {
      // Removing such an area would leave the filter pointing at nothing. A refusal already set
      // stays.
      if (UpStr(A.Tag) == UpStr(Tag) && A.Refusal.empty()) {
        A.Refusal = LineName(Line) + " has a FILTER copying messages into [" + A.Tag + "]: edit it by hand";
      }
    }
  }
  return false;
}

// Reads the current text of the EXPORT lines, so a RemoveLink shows at once. Addresses without a
// NODE line are left out, and a node named twice appears once.
std::vector<tNodeHandle> tCrashmailAreas::Links(tAreaHandle A) const {
  std::vector<tNodeHandle> Linked;
  if (!Get(A)) return Linked;
  for (const std::size_t L : Get(A)->Exports) {
    if (Gone[L]) continue;
    for (const tCmAddr& Addr : ExportLineNodes(Lines[L].Text)) {
      const tNodeHandle N = NodeOf(Addr);
      if (N != kNoNode && std::find(Linked.begin(), Linked.end(), N) == Linked.end()) Linked.push_back(N);
    }
  }
  // The lines give export order; handles are places in the node list, so sorting them gives the
  // order the interface promises.
  std::sort(Linked.begin(), Linked.end());
  return Linked;
}

// Three passes over the AKAs, from the strictest match to the loosest; within a pass the lowest
// number wins. For node 2:5020/100 without PKTFROM, given AKAs 2:5030/1 and 2:5020/7, the net pass
// returns 1 before the zone pass could return 0.
int tCrashmailAreas::NodeAka(tNodeHandle N) const {
  const tNode* Nd = Node(N);
  if (!Nd) return -1;
  // PKTFROM names the address the system sends from; else an AKA in the
  // node's net, else in its zone.
  for (int Pass = 0; Pass < 3; ++Pass) {
    for (std::size_t I = 0; I < AkaList.size(); ++I) {
      const tCmAddr& Aka = AkaList[I];
      const bool Match = Pass == 0   ? Nd->PktFrom && *Nd->PktFrom == Aka
                         : Pass == 1 ? Aka.Zone == Nd->Addr.Zone && Aka.Net == Nd->Addr.Net
                                     : Aka.Zone == Nd->Addr.Zone;
      if (Match) return static_cast<int>(I);
    }
  }
  return -1;
}

const tCrashmailAreas::tArea* tCrashmailAreas::TemplateOf(const tShortString& Group) const {
  // crashmail takes the first DEFAULT_<groups> whose groups hold the area's,
  // else DEFAULT.
  if (!Group.empty()) {
    for (const tArea& A : AreaList) {
      // A tag longer than 8 characters has at least one group letter after "DEFAULT_". The letter
      // is compared as written, so group "a" does not match DEFAULT_A.
      if (A.Live && A.Role == tRole::kTemplate && A.Tag.size() > 8 &&
          A.Tag.view().substr(8).find(Group[0]) != std::string_view::npos) {
        return &A;
      }
    }
  }
  for (const tArea& A : AreaList) {
    if (A.Live && A.Role == tRole::kTemplate && UpStr(A.Tag) == "DEFAULT") return &A;
  }
  return nullptr;
}

tShortString tCrashmailAreas::GroupPath(const tShortString& G) const {
  // The template's path names each new base by a %-code; the folder before
  // the first one is where new bases go.
  const tArea* T = TemplateOf(G);
  // A template with no base, or with a type not in kTypeNames, offers no folder, in step with the
  // null GroupKind returns.
  if (!T || T->Kind == nullptr) return {};
  // Cutting at the '%' first matters when the file name has a fixed start: "/fido/echo%" becomes
  // "/fido/echo" and then "/fido/". Without a '%' the whole path is searched for its last
  // separator.
  const std::string_view Path = T->Path.view().substr(0, T->Path.view().find('%'));
  const std::size_t Sep = Path.find_last_of("/\\");
  return Sep == std::string_view::npos ? tShortString() : tShortString(Path.substr(0, Sep + 1));
}

void tCrashmailAreas::RemoveArea(tAreaHandle A) {
  tArea* Area = Editable(A);
  if (!Area) return;
  // The area line goes together with the lines it owns; left behind, they would be taken for the
  // preceding area's.
  Gone[Area->Line] = true;
  for (const std::size_t L : Area->Own) Gone[L] = true;
  Area->Live = false;
}

void tCrashmailAreas::ChangeBase(tAreaHandle A, const tBaseKind& Kind, std::string_view Path) {
  tArea* Area = Editable(A);
  const std::string_view Type = CrashmailTypeOf(Kind);
  // A kind crashmail has no word for leaves the area unchanged, since the line could not express
  // it.
  if (!Area || Type.empty()) return;
  // Paths the tool builds use '\'; crashmail on a Unix system reads '/'.
  tShortString Written(Path.substr(0, kMaxPath));
  // A path such as "C:\jam\echo" is not a Unix one and keeps its backslashes.
  const bool Drive = Written.size() >= 2 && Written[1] == ':';
  if (!Drive) std::replace(Written.begin(), Written.end(), '\\', '/');
  // The line and the fields change together: Stage writes the former, the getters read the latter.
  Lines[Area->Line].Text = AreaLineWithBase(Lines[Area->Line].Text, Type, Written);
  Area->Type = Type;
  Area->Kind = &Kind;
  Area->Path = Written;
}

// Clearing Type is what makes IsPassThrough true. The kind and path read empty afterwards, so a
// caller that still needs them, as Unlink does to erase the base, must fetch them first.
void tCrashmailAreas::SetPassThrough(tAreaHandle A) {
  tArea* Area = Editable(A);
  if (!Area) return;
  Lines[Area->Line].Text = AreaLineWithoutBase(Lines[Area->Line].Text);
  Area->Type.clear();
  Area->Kind = nullptr;
  Area->Path.clear();
}

// Goes through all the area's EXPORT lines, as a node may be named on more than one; lines that do
// not name it keep their text exactly.
void tCrashmailAreas::RemoveLink(tAreaHandle A, tNodeHandle N) {
  tArea* Area = Editable(A);
  if (!Area || !Node(N)) return;
  const tCmAddr& Addr = Node(N)->Addr;
  for (const std::size_t L : Area->Exports) {
    if (Gone[L]) continue;
    const std::vector<tCmAddr> Named = ExportLineNodes(Lines[L].Text);
    if (std::find(Named.begin(), Named.end(), Addr) == Named.end()) continue;
    bool Left = false;
    Lines[L].Text = ExportLineWithout(Lines[L].Text, Addr, &Left);
    // A line left without a node goes.
    if (!Left) Gone[L] = true;
  }
}

// Changes nothing in the model, so it may be called repeatedly. An empty result means the edits
// left the bytes as loaded and there is nothing to write.
std::vector<tStagedFile> tCrashmailAreas::Stage(const tShortString& MainFile) const {
  std::vector<tPrefsLine> Kept;
  for (std::size_t L = 0; L < Lines.size(); ++L) {
    if (!Gone[L]) Kept.push_back(Lines[L]);
  }
  std::string Bytes = JoinPrefsLines(Kept);
  if (Bytes == Loaded) return {};
  return {{MainFile, std::move(Bytes)}};
}

}  // namespace

std::unique_ptr<tAreaConfig> NewCrashmailAreas() { return std::make_unique<tCrashmailAreas>(); }

// Accepts the type in any letter case. Null for an unknown one, which Parse stores as an area with
// a type but no kind.
const tBaseKind* KindOfCrashmailType(std::string_view Type) {
  const tShortString Up = UpStr(Type);
  for (const tTypeName& T : kTypeNames) {
    if (Up == T.Name) return KindOfType(T.Letter);
  }
  return nullptr;
}

// The reverse lookup; an empty result tells ChangeBase that crashmail cannot hold a base of this
// kind.
std::string_view CrashmailTypeOf(const tBaseKind& Kind) {
  for (const tTypeName& T : kTypeNames) {
    if (T.Letter == Kind.Letter) return T.Name;
  }
  return {};
}

}  // namespace torv
