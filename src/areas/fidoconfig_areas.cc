// tFidoConfigAreas: the area model of fidoconfig. Handles are the areas'
// places in the order hpt reads them; a removed area keeps its place, marked.
// Each area keeps the text of its line, which its edits change; a commit
// writes each file that holds a changed line with every other byte as it was.
#include "areas/fidoconfig_areas.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "areas/fidoconfig_area_line.h"
#include "areas/fidoconfig_reader.h"
#include "msgbase/message.h"
#include "platform/fs.h"
#include "util/strings.h"

namespace torv {

namespace {

std::string Lower(std::string_view S) {
  std::string L(S);
  for (char& C : L) C = static_cast<char>(LoCaseChar(static_cast<unsigned char>(C)));
  return L;
}

bool SameBlind(std::string_view A, std::string_view B) { return Lower(A) == Lower(B); }

// The words after a line's keyword, blanks cut.
std::string_view Argument(const std::string& Text) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] != ' ' && Text[I] != '\t') ++I;
  std::string_view Rest = std::string_view(Text).substr(I);
  while (!Rest.empty() && (Rest.front() == ' ' || Rest.front() == '\t')) Rest.remove_prefix(1);
  while (!Rest.empty() && (Rest.back() == ' ' || Rest.back() == '\t')) Rest.remove_suffix(1);
  return Rest;
}

// hpt's -b words and the kinds they stand for.
struct tBaseWord {
  std::string_view Word;
  char Letter;
};
constexpr tBaseWord kBaseWords[] = {{"Msg", 'F'}, {"Squish", 'S'}, {"Jam", 'J'}};

const tBaseKind* KindOfWord(std::string_view Word) {
  for (const tBaseWord& B : kBaseWords) {
    if (SameBlind(B.Word, Word)) return KindOfType(B.Letter);
  }
  return nullptr;
}

std::string_view WordOfKind(const tBaseKind& Kind) {
  for (const tBaseWord& B : kBaseWords) {
    if (B.Letter == Kind.Letter) return B.Word;
  }
  return {};
}

// What kind of line an area comes from.
enum class tLineKind { kEcho, kLocal, kNetmail, kBad, kDupe };
struct tAreaKeyword {
  std::string_view Keyword;
  tLineKind Kind;
};
constexpr tAreaKeyword kAreaKeywords[] = {
    {"echoarea", tLineKind::kEcho}, {"localarea", tLineKind::kLocal}, {"netmailarea", tLineKind::kNetmail},
    {"netarea", tLineKind::kNetmail}, {"badarea", tLineKind::kBad}, {"dupearea", tLineKind::kDupe},
};

class tFidoConfigAreas final : public tAreaConfig {
 public:
  bool Load(tEnv& Env, std::string_view File) override;
  tShortString ErrorText() const override { return tShortString(Error); }

  // The areas the jobs see: echo and local areas. The netmail, bad and dupe
  // areas are the tosser's own, as in FastEcho, where no area list holds them.
  bool Listed(std::size_t A) const {
    return !AreaList[A].Removed && AreaList[A].Line != tLineKind::kNetmail && AreaList[A].Line != tLineKind::kBad &&
           AreaList[A].Line != tLineKind::kDupe;
  }
  std::vector<tAreaHandle> Areas() const override {
    std::vector<tAreaHandle> All;
    for (std::size_t A = 0; A < AreaList.size(); ++A) {
      if (Listed(A)) All.push_back(static_cast<tAreaHandle>(A));
    }
    return All;
  }
  std::size_t AreaCount() const override { return Areas().size(); }
  tAreaHandle FindArea(std::string_view Tag) const override {
    for (std::size_t A = 0; A < AreaList.size(); ++A) {
      if (Listed(A) && SameBlind(AreaList[A].Tag, Tag)) return static_cast<tAreaHandle>(A);
    }
    return kNoArea;
  }
  tShortString AreaTag(tAreaHandle Area) const override { return At(Area) ? At(Area)->Tag : ""; }
  tShortString AreaDesc(tAreaHandle Area) const override { return At(Area) ? At(Area)->Desc : ""; }
  tShortString AreaGroup(tAreaHandle Area) const override { return At(Area) ? At(Area)->Group : ""; }
  const tBaseKind* AreaKind(tAreaHandle Area) const override {
    return At(Area) && !At(Area)->PassThrough ? KindOfWord(At(Area)->BaseType) : nullptr;
  }
  tShortString AreaPath(tAreaHandle Area) const override { return At(Area) ? At(Area)->Path : ""; }
  bool IsEchomail(tAreaHandle Area) const override { return At(Area) && At(Area)->Line == tLineKind::kEcho; }
  bool IsPassThrough(tAreaHandle Area) const override { return At(Area) && At(Area)->PassThrough; }
  bool IsPassive(tAreaHandle Area) const override { return At(Area) && At(Area)->Paused; }
  tShortString NoKindText(tAreaHandle Area) const override {
    if (!At(Area)) return "";
    if (At(Area)->PassThrough) return "a pass-through area";
    return "of base type " + At(Area)->BaseType;
  }
  tShortString StorageText(tAreaHandle Area) const override {
    if (!At(Area)) return "";
    return At(Area)->PassThrough ? "passthrough" : "-b " + At(Area)->BaseType;
  }
  std::vector<tNodeHandle> Links(tAreaHandle Area) const override {
    std::vector<tNodeHandle> List;
    if (!At(Area)) return List;
    for (const tAreaLink& L : At(Area)->LinkList) List.push_back(L.Node);
    std::sort(List.begin(), List.end());
    List.erase(std::unique(List.begin(), List.end()), List.end());
    return List;
  }

  std::size_t NodeCount() const override { return NodeList.size(); }
  tNodeHandle FindNode(std::string_view Addr) const override {
    const std::string Want = Canonical(Addr);
    for (std::size_t N = 0; N < NodeList.size(); ++N) {
      if (NodeList[N].Addr == Want) return static_cast<tNodeHandle>(N);
    }
    return kNoNode;
  }
  tShortString NodeAddr(tNodeHandle Node) const override { return Nd(Node) ? Nd(Node)->Addr : ""; }
  tShortString NodeName(tNodeHandle Node) const override { return Nd(Node) ? Nd(Node)->Name : ""; }
  tShortString NodeAfixPassword(tNodeHandle Node) const override {
    if (!Nd(Node)) return "";
    return Nd(Node)->HasAfixPwd ? Nd(Node)->AfixPwd : Nd(Node)->Password;
  }
  int NodeAka(tNodeHandle Node) const override {
    if (!Nd(Node)) return -1;
    // Without an OurAka hpt uses the first Address towards the link.
    if (Nd(Node)->OurAka.empty()) return Akas.empty() ? -1 : 0;
    for (std::size_t A = 0; A < Akas.size(); ++A) {
      if (Akas[A] == Nd(Node)->OurAka) return static_cast<int>(A);
    }
    return -1;
  }

  std::vector<tShortString> Groups() const override {
    std::vector<tShortString> All;
    for (const std::string& G : GroupNames) All.push_back(G);
    return All;
  }
  const tBaseKind* GroupKind(const tShortString& Group) const override {
    (void)Group;
    if (MsgBaseDir.empty() || SameBlind(MsgBaseDir, "passthrough") || NewAreasPassThrough) return nullptr;
    return KindOfWord(NewAreasBase);
  }
  tShortString GroupPath(const tShortString& Group) const override {
    if (GroupKind(Group) == nullptr) return "";
    std::string Path = MsgBaseDir;
    if (Path.back() != '/') Path += '/';
    return Path;
  }
  tShortString AkaAddr(int Aka) const override {
    return Aka >= 0 && static_cast<std::size_t>(Aka) < Akas.size() ? tShortString(Akas[static_cast<std::size_t>(Aka)])
                                                                   : tShortString();
  }
  tShortString SysopName() const override { return Sysop; }
  tShortString NetmailPath() const override {
    for (const tArea& A : AreaList) {
      if (A.Line == tLineKind::kNetmail && !A.PassThrough && KindOfWord(A.BaseType) == KindOfType('F')) return A.Path;
    }
    return "";
  }
  tShortString BusyFlagName() const override { return LockFile; }
  bool BusyWhileFlagExists() const override { return true; }
  std::size_t MaxBasePath() const override { return 255; }
  tShortString FormatName() const override { return "fidoconfig"; }
  std::vector<tShortString> AreaSideFiles(tAreaHandle Area, std::string_view BasePath) const override;

  tShortString EditRefusal(tAreaHandle Area) const override { return At(Area) ? At(Area)->Refusal : ""; }
  void RemoveArea(tAreaHandle Area) override {
    tArea* A = Editable(Area);
    if (A != nullptr) A->Removed = true;
  }
  void ChangeBase(tAreaHandle Area, const tBaseKind& Kind, std::string_view Path) override;
  void SetPassThrough(tAreaHandle Area) override;
  void RemoveLink(tAreaHandle Area, tNodeHandle Node) override;

  std::vector<tStagedFile> Stage(const tShortString& MainFile) const override;
  std::vector<tShortString> OtherFiles() const override {
    std::vector<tShortString> Files;
    for (std::size_t S = 1; S < Sources.size(); ++S) Files.push_back(tShortString(Sources[S].Path));
    return Files;
  }

 private:
  struct tAreaLink {
    tNodeHandle Node = kNoNode;
    bool OnLine = false;  // written on the area's line (not only in EchoAreaDefaults)
  };
  struct tArea {
    tLineKind Line = tLineKind::kEcho;
    std::string Tag, Desc, Group, Path, BaseType;
    bool PassThrough = false, Paused = false, DosFile = false;
    std::vector<tAreaLink> LinkList;
    std::vector<std::string> LinkAddrs;  // while loading: the canonical addresses, OnLine ones flagged below
    std::vector<bool> LinkOnLine;
    std::string Refusal;
    std::string Where;  // "[file] line N"
    bool FileOptional = false;  // the defaults at its line make it pass-through without a file
    bool DefaultsPass = false;  // its defaults hold a -pass
    bool Removed = false, Edited = false;
    // Where its line is and what it now says.
    std::size_t Source = 0, Begin = 0, End = 0;
    std::string Raw;
    std::size_t CodeEnd = 0;
  };
  struct tNode {
    std::string Addr, Name, Password, AfixPwd, OurAka;
    bool HasAfixPwd = false, Pause = false;
  };
  // The settings a Link block gives and LinkDefaults hands to each.
  struct tLinkBlock {
    tNode Node;
    bool HasAka = false;
  };

  const tArea* At(tAreaHandle Area) const {
    return Area >= 0 && static_cast<std::size_t>(Area) < AreaList.size() && !AreaList[static_cast<std::size_t>(Area)].Removed
               ? &AreaList[static_cast<std::size_t>(Area)]
               : nullptr;
  }
  tArea* Editable(tAreaHandle Area) {
    const tArea* A = At(Area);
    return A != nullptr && A->Refusal.empty() ? &AreaList[static_cast<std::size_t>(Area)] : nullptr;
  }
  const tNode* Nd(tNodeHandle Node) const {
    return Node >= 0 && static_cast<std::size_t>(Node) < NodeList.size() ? &NodeList[static_cast<std::size_t>(Node)]
                                                                         : nullptr;
  }
  // zone:net/node[.point] of an address text; a 2D or 3D one gets the zone of
  // the first Address.
  std::string Canonical(std::string_view Text) const;
  void AddGroup(const std::string& Group);
  bool AreaLine(const tFidoConfigReader& Reader, const tFidoLine& L, tLineKind Kind);
  // Parses the area's line as it now reads; false when it no longer parses.
  bool Reparse(const tArea& A, tFidoAreaSpec* Spec) const;
  std::string Where(const tFidoConfigReader& Reader, const tFidoLine& L) const {
    return "[" + Reader.Sources()[L.Source].Path + "] line " + std::to_string(L.Number);
  }

  // More areas than any system carries: a bound on the memory a hostile
  // file can take.
  static constexpr std::size_t kMaxAreas = 100000;
  static constexpr std::size_t kMaxNodes = 100000;
  static constexpr std::size_t kMaxAkas = 10000;
  static constexpr std::size_t kMaxLinkRefs = 2000000;  // the links of every area together
  static constexpr std::size_t kMaxMasks = 1000;        // link masks, each matched against every Link block
  static constexpr std::size_t kMaxGroupPatterns = 10000;
  std::size_t LinkRefs = 0, GroupPatterns = 0;
  // Matching a wildcard pattern takes up to the product of the two lengths
  // in steps; all the matching of a load may take kMatchSteps of them.
  static constexpr std::uint64_t kMatchSteps = 2000000000;
  static constexpr const char* kTooManyMatches =
      "the AreaGroup patterns and link masks take too long to match against the areas and links";
  std::uint64_t MatchSteps = 0;
  bool Spend(std::size_t Name, std::size_t Pattern) {
    MatchSteps += (static_cast<std::uint64_t>(Name) + 1) * (static_cast<std::uint64_t>(Pattern) + 1);
    return MatchSteps > kMatchSteps;
  }
  std::vector<tArea> AreaList;
  std::vector<tNode> NodeList;
  std::vector<std::string> Akas, GroupNames;
  std::set<std::string> GroupKeys;  // GroupNames in lower case
  std::vector<tFidoSource> Sources;
  std::string Sysop, LockFile, MsgBaseDir, DupeHistoryDir, DupeBaseType, FileNameCase;
  // The EchoAreaDefaults in force, parsed, and what they make of new areas at
  // the end of the configuration.
  bool HasDefaults = false;
  tFidoAreaSpec Defaults;
  // AreaGroup: areas whose tags match a group's patterns take the group's
  // AreaGroupDefaults (the EchoAreaDefaults of its time with its own options
  // over them) in the place of EchoAreaDefaults.
  struct tPatternGroup {
    std::string Name;
    std::vector<std::string> Patterns;
    bool HasDefaults = false;
    tFidoAreaSpec Defaults;
  };
  std::vector<tPatternGroup> PatternGroups;
  std::string NewAreasBase = "Squish";
  bool NewAreasPassThrough = false;
  std::string Error;
};

std::string tFidoConfigAreas::Canonical(std::string_view Text) const {
  std::string Full(Text);
  if (Full.find(':') == std::string::npos && !Akas.empty()) {
    const std::string_view Main = Akas.front();
    Full = std::string(Main.substr(0, Main.find(':') + 1)) + Full;
  }
  const tFtnAddress A = ParseFtnAddress(Full);
  return FtnAddressText(A.Zone, A.Net, A.Node, A.Point).str();
}

void tFidoConfigAreas::AddGroup(const std::string& Group) {
  // Lines that each name a new group (EchoAreaDefaults, say) could name
  // millions: past the bound they name no more.
  if (GroupNames.size() >= 2 * kMaxAreas) return;
  if (!Group.empty() && GroupKeys.insert(Lower(Group)).second) GroupNames.push_back(Group);
}

bool tFidoConfigAreas::Load(tEnv& Env, std::string_view File) {
  *this = tFidoConfigAreas();
  tFidoConfigReader Reader(Env);
  std::vector<tLinkBlock> Blocks;
  tLinkBlock LinkDefaults;
  // The Link block the link keywords now set: an index in Blocks,
  // kLinkDefaults, or kNoBlock outside any.
  constexpr long kNoBlock = -1, kLinkDefaults = -2;
  long Block = kNoBlock;
  // Each line in turn; true, with Error, when one is not what hpt reads.
  auto Line = [&](const tFidoLine& L) -> bool {
    const std::string& K = L.Keyword;
    const std::string Arg(Argument(L.Text));
    bool Area = false;
    for (const tAreaKeyword& A : kAreaKeywords) {
      if (K == A.Keyword) {
        if (!AreaLine(Reader, L, A.Kind)) return true;
        Area = true;
      }
    }
    if (Area) return false;
    if (K == "link") {
      if (Blocks.size() >= kMaxNodes) {
        Error = Where(Reader, L) + ": the configuration holds more than " + std::to_string(kMaxNodes) + " links";
        return true;
      }
      Blocks.push_back(LinkDefaults);
      Blocks.back().Node.Name = Arg;
      Block = static_cast<long>(Blocks.size()) - 1;
    } else if (K == "linkdefaults") {
      const std::string Word = Lower(Arg);
      if (Word == "end" || Word == "destroy") {
        if (Word == "destroy") LinkDefaults = tLinkBlock();
        Block = kNoBlock;
      } else {
        Block = kLinkDefaults;
      }
    } else if (K == "aka" || K == "ouraka" || K == "password" || K == "areafixpwd" || K == "pause") {
      if (Block == kNoBlock) return false;  // hpt refuses a link keyword outside a link; nothing here to set
      tLinkBlock* Current = Block == kLinkDefaults ? &LinkDefaults : &Blocks[static_cast<std::size_t>(Block)];
      if (K == "aka") {
        Current->Node.Addr = Canonical(Arg);
        Current->HasAka = !Arg.empty();
      } else if (K == "ouraka") {
        Current->Node.OurAka = Canonical(Arg);
      } else if (K == "password") {
        Current->Node.Password = Arg;
      } else if (K == "areafixpwd") {
        Current->Node.AfixPwd = Arg;
        Current->Node.HasAfixPwd = true;
      } else {
        const std::string Word = Lower(Arg);
        Current->Node.Pause = Word != "off" && Word != "farea" && Word != "no" && Word != "0";
      }
    } else if (K == "address") {
      if (Akas.size() >= kMaxAkas) {
        Error = Where(Reader, L) + ": the configuration holds more than " + std::to_string(kMaxAkas) + " addresses";
        return true;
      }
      if (!Arg.empty()) Akas.push_back(Canonical(Arg));
    } else if (K == "sysop") {
      if (Sysop.empty()) Sysop = Arg;
    } else if (K == "lockfile") {
      LockFile = Arg;
    } else if (K == "msgbasedir") {
      MsgBaseDir = Arg;
    } else if (K == "dupehistorydir") {
      DupeHistoryDir = Arg;
    } else if (K == "dupebasetype") {
      DupeBaseType = Lower(Arg);
    } else if (K == "areasfilenamecase") {
      FileNameCase = Lower(Arg);
    } else if (K == "grpdesc") {
      const std::vector<tFidoToken> T = FidoTokens(Arg);
      if (!T.empty()) AddGroup(FidoUnquoted(std::string_view(Arg).substr(T[0].Begin, T[0].End - T[0].Begin)));
    } else if (K == "areagroup") {
      const std::vector<tFidoToken> T = FidoTokens(Arg);
      if (T.size() < 2) {
        Error = Where(Reader, L) + ": AreaGroup needs a name and patterns";
        return true;
      }
      auto Word = [&](std::size_t I) { return std::string(Arg.substr(T[I].Begin, T[I].End - T[I].Begin)); };
      tPatternGroup* G = nullptr;
      for (tPatternGroup& P : PatternGroups) {
        if (SameBlind(P.Name, Word(0))) G = &P;
      }
      if (G == nullptr) {
        PatternGroups.push_back({Word(0), {}, false, {}});
        G = &PatternGroups.back();
      }
      GroupPatterns += T.size() - 1;
      if (GroupPatterns > kMaxGroupPatterns) {
        Error = Where(Reader, L) + ": the AreaGroups hold more than " + std::to_string(kMaxGroupPatterns) + " patterns";
        return true;
      }
      for (std::size_t I = 1; I < T.size(); ++I) G->Patterns.push_back(Word(I));
    } else if (K == "areagroupdefaults") {
      const std::vector<tFidoToken> T = FidoTokens(Arg);
      tPatternGroup* G = nullptr;
      for (tPatternGroup& P : PatternGroups) {
        if (!T.empty() && SameBlind(P.Name, Arg.substr(T[0].Begin, T[0].End - T[0].Begin))) G = &P;
      }
      tFidoAreaSpec Own;
      std::string Why;
      if (G == nullptr) {
        Error = Where(Reader, L) + ": AreaGroupDefaults names no group an AreaGroup defined before";
        return true;
      }
      // Parsed as EchoAreaDefaults with the group's name in the keyword's place.
      if (!ParseFidoArea(Arg, false, false, &Own, &Why)) {
        Error = Where(Reader, L) + ": " + Why;
        return true;
      }
      G->Defaults = HasDefaults ? Defaults : tFidoAreaSpec();
      G->HasDefaults = true;
      tFidoAreaSpec& M = G->Defaults;
      if (Own.PassWord) M.PassWord = true;
      if (Own.BaseToken >= 0) {
        M.BaseToken = Own.BaseToken;
        M.BaseType = Own.BaseType;
      }
      if (!Own.PassTokens.empty()) M.PassTokens = Own.PassTokens;
      if (Own.HasGroup) {
        M.HasGroup = true;
        M.Group = Own.Group;
        AddGroup(Own.Group);
      }
      M.Paused = M.Paused || Own.Paused;
      if (Own.DosFile >= 0) M.DosFile = Own.DosFile;
      for (tFidoLinkRef& Ref : Own.Links) {
        if (!Ref.Mask) Ref.Addr = Canonical(Ref.Addr);
        M.Links.push_back(Ref);
      }
    } else if (K == "echoareadefaults") {
      const std::string Word = Lower(Arg);
      HasDefaults = false;
      Defaults = tFidoAreaSpec();
      if (!Word.empty() && Word != "off") {
        std::string Why;
        if (!ParseFidoArea(L.Text, false, false, &Defaults, &Why)) {
          Error = Where(Reader, L) + ": " + Why;
          return true;
        }
        HasDefaults = true;
        for (tFidoLinkRef& Ref : Defaults.Links) {
          if (!Ref.Mask) Ref.Addr = Canonical(Ref.Addr);
        }
        if (Defaults.HasGroup) AddGroup(Defaults.Group);
      }
      NewAreasPassThrough = HasDefaults && (Defaults.PassWord || !Defaults.PassTokens.empty());
      NewAreasBase = HasDefaults && Defaults.BaseToken >= 0 ? Defaults.BaseType : "Squish";
    }
      return false;
  };
  auto Take = [&](const tFidoLine& L, std::string* Why) {
    if (!Line(L)) return false;
    *Why = Error;
    return true;
  };
  if (Reader.Read(File, Take)) {
    Error = Reader.ErrorText();
    return true;
  }
  Sources = Reader.Sources();
  // The same bytes read twice stand for two areas: an edit of one would be
  // an edit of both.
  for (tArea& A : AreaList) {
    if (A.Refusal.empty() && Sources[A.Source].Inclusions > 1) {
      A.Refusal = A.Where + " is in a file the configuration includes more than once: edit it by hand";
    }
  }

  // The nodes: the Link blocks with an address, then each address an area
  // names that no block has.
  for (const tLinkBlock& B : Blocks) {
    if (B.HasAka) NodeList.push_back(B.Node);
  }
  const std::size_t BlockNodes = NodeList.size();
  std::unordered_map<std::string, tNodeHandle> ByAddr;
  for (std::size_t N = NodeList.size(); N-- > 0;) ByAddr[NodeList[N].Addr] = static_cast<tNodeHandle>(N);
  std::size_t Masks = 0;
  for (tArea& A : AreaList) {
    for (std::size_t I = 0; I < A.LinkAddrs.size(); ++I) {
      const std::string& Addr = A.LinkAddrs[I];
      if (Addr.find_first_of("*?") != std::string::npos) {
        // A mask links every Link block whose address it matches, a node's
        // also as ".0".
        if (++Masks > kMaxMasks) {
          Error = A.Where + ": the configuration links by more than " + std::to_string(kMaxMasks) + " masks";
          return true;
        }
        for (std::size_t N = 0; N < BlockNodes; ++N) {
          const std::string& Node = NodeList[N].Addr;
          if (Spend(Node.size() + 2, Addr.size())) {
            Error = A.Where + ": " + kTooManyMatches;
            return true;
          }
          if (MatchesWildcard(Node, Addr) ||
              (Node.find('.') == std::string::npos && MatchesWildcard(Node + ".0", Addr))) {
            A.LinkList.push_back({static_cast<tNodeHandle>(N), A.LinkOnLine[I]});
          }
        }
        continue;
      }
      auto [It, New] = ByAddr.try_emplace(Addr, static_cast<tNodeHandle>(NodeList.size()));
      if (New) {
        if (NodeList.size() >= kMaxNodes) {
          Error = A.Where + ": the configuration links more than " + std::to_string(kMaxNodes) + " nodes";
          return true;
        }
        tNode Node;
        Node.Addr = Addr;
        NodeList.push_back(std::move(Node));
      }
      A.LinkList.push_back({It->second, A.LinkOnLine[I]});
    }
    A.LinkAddrs.clear();
    A.LinkOnLine.clear();
    A.LinkAddrs.shrink_to_fit();
    A.LinkOnLine.shrink_to_fit();
  }
  return false;
}

bool tFidoConfigAreas::AreaLine(const tFidoConfigReader& Reader, const tFidoLine& L, tLineKind Kind) {
  if (AreaList.size() >= kMaxAreas) {
    Error = Where(Reader, L) + ": the configuration holds more than " + std::to_string(kMaxAreas) + " areas";
    return false;
  }
  const bool Echo = Kind == tLineKind::kEcho || Kind == tLineKind::kLocal;
  const tFidoAreaSpec* D = Echo && HasDefaults ? &Defaults : nullptr;
  if (Echo) {
    const std::vector<tFidoToken> T = FidoTokens(L.Text);
    const std::string Tag =
        T.size() > 1 ? FidoUnquoted(std::string_view(L.Text).substr(T[1].Begin, T[1].End - T[1].Begin)) : "";
    for (const tPatternGroup& G : PatternGroups) {
      if (!G.HasDefaults) continue;
      for (const std::string& P : G.Patterns) {
        if (D == &G.Defaults) continue;
        if (Spend(Tag.size(), P.size())) {
          Error = Where(Reader, L) + ": " + kTooManyMatches;
          return false;
        }
        if (MatchesWildcard(Tag, P)) D = &G.Defaults;
      }
      if (D == &G.Defaults) break;
    }
  }
  const bool DefaultsPass = D != nullptr && (D->PassWord || !D->PassTokens.empty());
  tFidoAreaSpec Spec;
  std::string Why;
  if (!ParseFidoArea(L.Text, true, D != nullptr && D->PassWord, &Spec, &Why)) {
    Error = Where(Reader, L) + ": " + Why;
    return false;
  }
  tArea A;
  A.Line = Kind;
  A.Tag = Spec.Tag;
  A.Path = Spec.File;
  A.FileOptional = D != nullptr && D->PassWord;
  A.DefaultsPass = D != nullptr && !D->PassTokens.empty();
  A.BaseType = Spec.BaseToken >= 0 ? Spec.BaseType : D != nullptr && D->BaseToken >= 0 ? D->BaseType : "Squish";
  // "passthrough" as the file, -pass here or in the defaults, or defaults
  // that are passthrough with a file but no -b of the area's own.
  A.PassThrough = Spec.PassWord || Spec.FileToken < 0 || !Spec.PassTokens.empty() ||
                  (D != nullptr && !D->PassTokens.empty()) || (DefaultsPass && Spec.BaseToken < 0);
  A.Group = Spec.HasGroup ? Spec.Group : D != nullptr && D->HasGroup ? D->Group : "";
  A.Desc = Spec.Desc;
  A.Paused = Spec.Paused || (D != nullptr && D->Paused);
  A.DosFile = Spec.DosFile >= 0 ? Spec.DosFile == 1 : D != nullptr && D->DosFile == 1;
  AddGroup(A.Group);
  bool Mask = false;
  if (D != nullptr) {
    for (const tFidoLinkRef& Ref : D->Links) {
      A.LinkAddrs.push_back(Ref.Addr);
      A.LinkOnLine.push_back(false);
    }
  }
  for (const tFidoLinkRef& Ref : Spec.Links) {
    Mask = Mask || Ref.Mask;
    A.LinkAddrs.push_back(Ref.Mask ? Ref.Addr : Canonical(Ref.Addr));
    A.LinkOnLine.push_back(true);
  }
  LinkRefs += A.LinkAddrs.size();
  if (LinkRefs > kMaxLinkRefs) {
    Error = Where(Reader, L) + ": the areas hold more than " + std::to_string(kMaxLinkRefs) + " links";
    return false;
  }
  const std::string Here = Where(Reader, L);
  if (!L.Variable.empty()) {
    A.Refusal = Here + " uses " + L.Variable + ": edit it by hand";
  } else if (!L.Conditional.empty()) {
    A.Refusal = Here + " lies inside the conditional at " + L.Conditional + ": edit it by hand";
  } else if (Mask) {
    A.Refusal = Here + " links nodes by a mask: edit it by hand";
  }
  A.Where = Here;
  A.Source = L.Source;
  A.Begin = L.Begin;
  A.End = L.End;
  A.Raw = L.Raw;
  A.CodeEnd = L.CodeEnd;
  AreaList.push_back(std::move(A));
  return true;
}

bool tFidoConfigAreas::Reparse(const tArea& A, tFidoAreaSpec* Spec) const {
  std::string Why;
  return ParseFidoArea(std::string_view(A.Raw).substr(0, A.CodeEnd), true, A.FileOptional, Spec, &Why);
}

std::vector<tShortString> tFidoConfigAreas::AreaSideFiles(tAreaHandle Area, std::string_view BasePath) const {
  // hpt names an area's dupe file after its tag, unless the area keeps DOS
  // names (-dosfile): then after the base's file name. CommonDupeBase keeps
  // one file for every area.
  const tArea* A = At(Area);
  if (A == nullptr || !A->DosFile || DupeHistoryDir.empty() || DupeBaseType == "commondupebase") return {};
  while (!BasePath.empty() && (BasePath.back() == '/' || BasePath.back() == '\\')) BasePath.remove_suffix(1);
  const std::size_t Slash = BasePath.find_last_of("/\\");
  std::string Name(Slash == std::string_view::npos ? BasePath : BasePath.substr(Slash + 1));
  if (Name.empty()) return {};
  Name += DupeBaseType == "textdupes" ? ".dpt" : DupeBaseType == "hashdupes" ? ".dph" : ".dpd";
  Name = FileNameCase == "upper" ? UpStr(Name).str() : Lower(Name);
  std::string Dir = DupeHistoryDir;
  if (Dir.back() != '/') Dir += '/';
  return {tShortString(Dir + Name)};
}

void tFidoConfigAreas::ChangeBase(tAreaHandle Area, const tBaseKind& Kind, std::string_view Path) {
  tArea* A = Editable(Area);
  const std::string_view Word = WordOfKind(Kind);
  Path = Path.substr(0, std::min(Path.size(), MaxBasePath()));
  tFidoAreaSpec Spec;
  // hpt takes a word with a slash for the file; a blank would split it.
  if (A == nullptr || Word.empty() || Path.find('/') == std::string_view::npos ||
      Path.find_first_of(" \t\"") != std::string_view::npos || !Reparse(*A, &Spec)) {
    return;
  }
  // A -pass in the defaults cannot be overruled on the line.
  if (A->DefaultsPass) return;
  std::string Line = A->Raw;
  auto Apply = [&](auto Edit) {
    const std::size_t Before = Line.size();
    Edit();
    A->CodeEnd += Line.size() - Before;
    A->Raw = Line;
    return Reparse(*A, &Spec);
  };
  const std::size_t SavedEnd = A->CodeEnd;
  const std::string Saved = A->Raw;
  bool Ok = Apply([&] {
    if (Spec.FileToken >= 0) {
      FidoReplaceWord(&Line, Spec.Tokens[static_cast<std::size_t>(Spec.FileToken)], Path);
    } else {
      FidoInsertAfter(&Line, Spec.Tokens[1], Path);
    }
  });
  while (Ok && !Spec.PassTokens.empty()) {
    const std::size_t Pass = Spec.PassTokens.back();
    Ok = Apply([&] { FidoEraseWords(&Line, Spec.Tokens, Pass, Pass); });
  }
  if (Ok) {
    Ok = Apply([&] {
      if (Spec.BaseToken >= 0) {
        FidoReplaceWord(&Line, Spec.Tokens[static_cast<std::size_t>(Spec.BaseToken) + 1], Word);
      } else {
        FidoInsertAfter(&Line, Spec.Tokens[static_cast<std::size_t>(Spec.FileToken)], "-b " + std::string(Word));
      }
    });
  }
  if (!Ok) {
    A->Raw = Saved;
    A->CodeEnd = SavedEnd;
    return;
  }
  A->Edited = true;
  A->Path = Path;
  A->BaseType = Word;
  A->PassThrough = false;
}

void tFidoConfigAreas::SetPassThrough(tAreaHandle Area) {
  tArea* A = Editable(Area);
  tFidoAreaSpec Spec;
  if (A == nullptr || !Reparse(*A, &Spec)) return;
  std::string Line = A->Raw;
  std::size_t CodeEnd = A->CodeEnd;
  // The -b first: it lies after the file, whose rewrite would move it.
  if (Spec.BaseToken >= 0) {
    const std::size_t Before = Line.size();
    FidoEraseWords(&Line, Spec.Tokens, static_cast<std::size_t>(Spec.BaseToken),
                   static_cast<std::size_t>(Spec.BaseToken) + 1);
    CodeEnd -= Before - Line.size();
  }
  if (Spec.FileToken >= 0 && !Spec.PassWord) {
    const std::size_t Before = Line.size();
    FidoReplaceWord(&Line, Spec.Tokens[static_cast<std::size_t>(Spec.FileToken)], "passthrough");
    CodeEnd = CodeEnd + Line.size() - Before;
  }
  A->Raw = Line;
  A->CodeEnd = CodeEnd;
  A->Edited = true;
  A->PassThrough = true;
}

void tFidoConfigAreas::RemoveLink(tAreaHandle Area, tNodeHandle Node) {
  tArea* A = Editable(Area);
  tFidoAreaSpec Spec;
  if (A == nullptr || Nd(Node) == nullptr || !Reparse(*A, &Spec)) return;
  const std::string& Addr = Nd(Node)->Addr;
  std::string Line = A->Raw;
  std::size_t CodeEnd = A->CodeEnd;
  // From the last link back, so that the words before stay where they are.
  for (std::size_t I = Spec.Links.size(); I-- > 0;) {
    const tFidoLinkRef& Ref = Spec.Links[I];
    if (Ref.Mask || Canonical(Ref.Addr) != Addr) continue;
    const std::size_t Before = Line.size();
    FidoEraseWords(&Line, Spec.Tokens, Ref.First, Ref.Last);
    CodeEnd -= Before - Line.size();
  }
  if (Line == A->Raw) return;
  A->Raw = Line;
  A->CodeEnd = CodeEnd;
  A->Edited = true;
  // A link the defaults give stays: the line cannot take it away.
  std::erase_if(A->LinkList, [&](const tAreaLink& L) { return L.Node == Node && L.OnLine; });
}

std::vector<tStagedFile> tFidoConfigAreas::Stage(const tShortString& MainFile) const {
  std::vector<tStagedFile> Files;
  for (std::size_t S = 0; S < Sources.size(); ++S) {
    std::vector<const tArea*> Changed;
    for (const tArea& A : AreaList) {
      if (A.Source == S && (A.Edited || A.Removed)) Changed.push_back(&A);
    }
    if (Changed.empty()) continue;
    std::sort(Changed.begin(), Changed.end(), [](const tArea* X, const tArea* Y) { return X->Begin < Y->Begin; });
    const std::string& Old = Sources[S].Bytes;
    std::string New;
    New.reserve(Old.size());
    std::size_t Pos = 0;
    for (const tArea* A : Changed) {
      New.append(Old, Pos, A->Begin - Pos);
      if (!A->Removed) {
        New.append(A->Raw);
        Pos = A->End;
        continue;
      }
      // A removed line goes with its line end; the last line of a file
      // without one takes the line end before it instead.
      Pos = A->End;
      if (Pos < Old.size() && Old[Pos] == '\r') ++Pos;
      if (Pos < Old.size() && Old[Pos] == '\n') {
        ++Pos;
      } else {
        if (!New.empty() && New.back() == '\n') New.pop_back();
        if (!New.empty() && New.back() == '\r') New.pop_back();
      }
    }
    New.append(Old, Pos, std::string::npos);
    if (New == Old) continue;
    Files.push_back({S == 0 ? MainFile : tShortString(Sources[S].Path), std::move(New)});
  }
  return Files;
}

}  // namespace

std::unique_ptr<tAreaConfig> NewFidoConfigAreas() { return std::make_unique<tFidoConfigAreas>(); }

}  // namespace torv
