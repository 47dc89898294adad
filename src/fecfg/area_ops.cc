// The questions and edits the jobs put to the fastecho.cfg model: getters by
// index with neutral results, lookups by area name (through an index of the
// upper-cased names) and by address, the area and link cursors, and the edits.
#include <cstring>

#include "fecfg/fastecho_config.h"
#include "util/le_codec.h"
#include "util/strings.h"

namespace torv {

using namespace fastecho;

namespace {

// Answers questions about the loaded fastecho.cfg records and edits them in place, reading fields
// at fixed offsets. Callers name an area by its position among the live ones; AreaSlots maps that
// to a slot in Areas, which does not move when other areas are removed. Out-of-range indexes give
// neutral results or leave the model as it is. RemoveArea keeps the slots, the name index, the
// header's count and the ClearedLinks mask in step, and IsLinked applies that mask to each node's
// bitmap. The name index is built at the first lookup, and both cursors live in the object between
// calls.
tShortString Cut(std::string_view S, std::size_t Max) { return S.substr(0, Max); }

// zone:net/node, then .point when the point is not 0.
tShortString AddressText(const std::uint8_t* P) {
  // Four little-endian 16-bit words in a row, so P needs eight readable bytes. The words 2, 5020,
  // 100, 0 give "2:5020/100"; with 7 as the last, ".7" is added.
  tShortString S = IntToStr(LeGet16(P)) + ":" + IntToStr(LeGet16(P + 2)) + "/" + IntToStr(LeGet16(P + 4));
  std::uint16_t Point = LeGet16(P + 6);
  if (Point != 0) S += "." + IntToStr(Point);
  return S;
}

// Cut to the field width before upper-casing, so a name longer than the field still finds the
// record that holds its beginning. Building, searching and erasing in the index must all use this
// key.
tShortString NameKey(std::string_view Name) { return UpStr(Cut(Name, kAreaNameWidth)); }

}  // namespace

// 0 to 25 give A to Z and 26 to 34 give 1 to 9; other numbers give kNoGroup. GroupNumber is the
// inverse.
char GroupChar(int Number) {
  if (Number >= 0 && Number <= 25) return static_cast<char>('A' + Number);
  if (Number >= 26 && Number <= 34) return static_cast<char>('1' + (Number - 26));
  return kNoGroup;
}

// Lower-case letters and '0' are no groups and give -1, which GroupPath and GroupStorage take as
// nothing to look up.
int GroupNumber(char Group) {
  if (Group >= 'A' && Group <= 'Z') return Group - 'A';
  if (Group >= '1' && Group <= '9') return 26 + (Group - '1');
  return -1;
}

// The one place where an area index is checked and turned into a record; the getters and edits
// rely on the null for a bad index.
const tAreaRecord* tFastEchoConfig::AreaAt(int Area) const {
  if (Area < 0 || static_cast<std::size_t>(Area) >= AreaSlots.LiveCount()) return nullptr;
  return &Areas[AreaSlots.SlotOf(static_cast<std::size_t>(Area))];
}

tAreaRecord* tFastEchoConfig::AreaAt(int Area) {
  // Casting const away is sound here because this overload is called on a model that is not const.
  return const_cast<tAreaRecord*>(static_cast<const tFastEchoConfig*>(this)->AreaAt(Area));
}

const tNodeRecord* tFastEchoConfig::NodeAt(int Node) const {
  if (Node < 0 || static_cast<std::size_t>(Node) >= Nodes.size()) return nullptr;
  return &Nodes[static_cast<std::size_t>(Node)];
}

tShortString tFastEchoConfig::AreaName(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A ? tShortString(GetFieldText(A->data() + kAreaName, kAreaNameWidth)) : tShortString();
}

tShortString tFastEchoConfig::AreaDesc(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A ? tShortString(GetFieldText(A->data() + kAreaDesc, kAreaDescWidth)) : tShortString();
}

tShortString tFastEchoConfig::AreaPath(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A ? tShortString(GetFieldText(A->data() + kAreaPath, kAreaPathWidth)) : tShortString();
}

int tFastEchoConfig::AreaType(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  // The flag byte holds two values: the upper four bits are the type, the lower four the storage.
  // 0x21 means type 2 and storage 1.
  return A ? ((*A)[kAreaFlags] >> 4) & 0x0F : -1;
}

int tFastEchoConfig::AreaStorage(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A ? (*A)[kAreaFlags] & 0x0F : -1;
}

char tFastEchoConfig::AreaGroup(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A ? GroupChar((*A)[kAreaGroup]) : kNoGroup;
}

bool tFastEchoConfig::IsPassive(int Area) const {
  const tAreaRecord* A = AreaAt(Area);
  return A && (LeGet16(A->data() + kAreaAdvFlags) & kAdvFlagPassive) != 0;
}

tShortString tFastEchoConfig::NodeAddr(int Node) const {
  const tNodeRecord* N = NodeAt(Node);
  return N ? AddressText(N->Bytes.data() + kNodeAddress) : tShortString();
}

tShortString tFastEchoConfig::NodeName(int Node) const {
  const tNodeRecord* N = NodeAt(Node);
  return N ? tShortString(GetFieldText(N->Bytes.data() + kNodeSysop, kNodeSysopWidth)) : tShortString();
}

int tFastEchoConfig::NodeAka(int Node) const {
  const tNodeRecord* N = NodeAt(Node);
  return N ? N->Bytes[kNodeAka] : -1;
}

tShortString tFastEchoConfig::NodeAfixPassword(int Node) const {
  const tNodeRecord* N = NodeAt(Node);
  return N ? tShortString(GetFieldText(N->Bytes.data() + kNodePassword, kNodePasswordWidth))
           : tShortString();
}

// Remembers where the AKA records start; a negative FirstAkaPos means not searched yet. Code that
// shifts records in Ext must make it negative again. With no AKA record it becomes Ext.size(),
// which AkaAddr's range test then refuses.
int tFastEchoConfig::FirstAka() const {
  if (FirstAkaPos < 0) {
    FirstAkaPos = static_cast<int>(Ext.size());
    for (std::size_t I = 0; I < Ext.size(); ++I)
      if (Ext[I].Type == kExtAkas) {
        FirstAkaPos = static_cast<int>(I);
        break;
      }
  }
  return FirstAkaPos;
}

tShortString tFastEchoConfig::AkaAddr(int Aka) const {
  if (Aka < 0) return {};
  // AKA numbers count on from the first AKA record, so those records must stand together in Ext.
  // The type test ends the run, and the size test comes before any field is read.
  std::size_t Pos = static_cast<std::size_t>(FirstAka()) + static_cast<std::size_t>(Aka);
  if (Pos >= Ext.size() || Ext[Pos].Type != kExtAkas || Ext[Pos].Bytes.size() < kAkaRecordSize)
    return {};
  const std::uint8_t* P = Ext[Pos].Bytes.data();
  tShortString S = AddressText(P + kAkaAddress);
  std::string_view Domain = GetFieldText(P + kAkaDomain, kAkaDomainWidth);
  if (!Domain.empty()) S += "@" + tShortString(Domain);
  return S;
}

tShortString tFastEchoConfig::GroupPath(char Group) const {
  int Number = GroupNumber(Group);
  tShortString Path;
  if (Number < 0) return Path;
  // There is no break, so when several records name the group the last one wins. The template
  // inside is laid out like an area record, hence kAreaPath is added to its start. GroupStorage
  // follows the same rule.
  for (const tExtRecord& R : Ext)
    if (R.Type == kExtGroupDefaults && R.Bytes.size() >= kGroupRecordSize && R.Bytes[kGrpGroup] == Number)
      Path = GetFieldText(R.Bytes.data() + kGrpTemplate + kAreaPath, kAreaPathWidth);
  return Path;
}

int tFastEchoConfig::GroupStorage(char Group) const {
  int Number = GroupNumber(Group);
  int Storage = -1;
  if (Number < 0) return Storage;
  for (const tExtRecord& R : Ext)
    if (R.Type == kExtGroupDefaults && R.Bytes.size() >= kGroupRecordSize && R.Bytes[kGrpGroup] == Number)
      Storage = R.Bytes[kGrpTemplate + kAreaFlags] & 0x0F;
  return Storage;
}

tShortString tFastEchoConfig::SysopName(int Entry) const {
  if (Entry < 0 || Entry >= kSysopNameCount) return {};
  const std::uint8_t* P = HeaderBytes.data() + kHdrSysopNames + kSysopNameStride * static_cast<std::size_t>(Entry);
  return Cut(GetFieldText(P, kSysopNameStride), kSysopNameMax);
}

tShortString tFastEchoConfig::NetmailPath() const {
  return GetFieldText(HeaderBytes.data() + kHdrNetmailPath, kHdrPathWidth);
}

tShortString tFastEchoConfig::SemaphoreDir() const {
  return GetFieldText(HeaderBytes.data() + kHdrSemaphoreDir, kHdrPathWidth);
}

tShortString tFastEchoConfig::BusyFlagName() const {
  tShortString Name = SemaphoreDir();
  // A separator is added only where one is needed: "C:\FE" gives "C:\FE\febusy.0", and an empty
  // directory gives the bare file name rather than one in the root.
  if (!Name.empty() && Name.back() != '/' && Name.back() != ':' && Name.back() != '\\') Name += '\\';
  Name += "febusy.0";
  return Name;
}

// Keeps slots, not positions, because positions shift when an area is removed. Slots are added in
// ascending order, so for areas sharing a name the front of the list is the lowest slot.
void tFastEchoConfig::BuildNameIndex() const {
  NameIndex.clear();
  NameIndex.reserve(AreaSlots.LiveCount());
  for (std::size_t Slot = 0; Slot < Areas.size(); ++Slot)
    if (AreaSlots.IsLive(Slot))
      NameIndex[NameKey(GetFieldText(Areas[Slot].data() + kAreaName, kAreaNameWidth)).str()].push_back(
          static_cast<std::uint32_t>(Slot));
  NameIndexBuilt = true;
}

int tFastEchoConfig::FindArea(std::string_view Name) const {
  if (!NameIndexBuilt) BuildNameIndex();
  auto It = NameIndex.find(NameKey(Name).str());
  if (It == NameIndex.end() || It->second.empty()) return -1;
  // The slot is turned into a position at the time of the call, so the result holds until the next
  // RemoveArea.
  return static_cast<int>(AreaSlots.PositionOf(It->second.front()));
}

int tFastEchoConfig::FindNode(std::string_view Addr) const {
  const tCharSet Delims(".:/@");
  // Kept wider than the stored 16-bit words, so a number out of range cannot wrap into a match:
  // 65538 does not equal zone 2.
  std::int32_t Want[4];
  for (int I = 0; I < 4; ++I) Want[I] = StrToInt(ExtractWord(I + 1, Addr, Delims));
  for (std::size_t N = 0; N < Nodes.size(); ++N) {
    const std::uint8_t* P = Nodes[N].Bytes.data() + kNodeAddress;
    bool Same = true;
    for (int I = 0; I < 4 && Same; ++I) Same = LeGet16(P + 2 * I) == Want[I];
    if (Same) return static_cast<int>(N);
  }
  return -1;
}

// Hands out one area per call. Area is -1 and AreaEndFlag set unless one is left; after the end it
// stays so until Restart, or until the area count grows.
void tFastEchoConfig::NextArea(int& Area, bool Restart) {
  Area = -1;
  AreaEndFlag = true;
  if (Restart) AreaCursor = 0;
  if (AreaCursor >= 0 && AreaCursor < AreaCount()) {
    Area = AreaCursor++;
    AreaEndFlag = false;
  }
}

// Bits run from the top of each byte: conference 10 is byte 1, mask 0x20. ClearedLinks is
// subtracted first, so a removed area's links are gone without touching the nodes. It must be at
// least as long as the node's bitmap, as only the latter's length is tested here.
bool tFastEchoConfig::IsLinked(const tNodeRecord& Node, std::uint16_t Conference) const {
  std::size_t Byte = Conference / 8;
  if (Byte >= Node.AreaBitmap.size()) return false;  // beyond the bitmap: no link
  return ((Node.AreaBitmap[Byte] & ~ClearedLinks[Byte]) >> (7 - Conference % 8)) & 1;
}

// Returns the next node linked to the area, or -1 with LinkEndFlag set. A new AreaName alone does
// not move the cursor back; pass Restart to begin at the first node.
void tFastEchoConfig::NextLink(int& Node, std::string_view AreaName, bool Restart) {
  Node = -1;
  LinkEndFlag = true;
  if (Restart) LinkCursor = 0;
  tShortString Upper = UpStr(AreaName);
  // The lookup is repeated only for another name or after RemoveArea dropped the remembered index,
  // so a walk over the nodes costs one search.
  if (LinkAreaIndex < 0 || Upper != LinkAreaName) {
    LinkAreaName = Upper;
    LinkAreaIndex = FindArea(AreaName);
  }
  const tAreaRecord* A = AreaAt(LinkAreaIndex);
  if (!A || LinkCursor < 0 || LinkCursor >= NodeCount()) return;
  std::uint16_t Conference = LeGet16(A->data() + kAreaConference);
  while (LinkCursor < NodeCount()) {
    // The cursor passes the node before the test, so the next call goes on behind a node just
    // returned.
    int Examined = LinkCursor++;
    if (IsLinked(Nodes[static_cast<std::size_t>(Examined)], Conference)) {
      Node = Examined;
      LinkEndFlag = false;
      return;
    }
  }
}

void tFastEchoConfig::RemoveArea(int Area) {
  const tAreaRecord* A = AreaAt(Area);
  if (!A) return;
  // Slot and conference number are taken first, since after the removal this index means another
  // area or none.
  std::size_t Slot = AreaSlots.SlotOf(static_cast<std::size_t>(Area));
  std::uint16_t Conference = LeGet16(A->data() + kAreaConference);
  // The conference bit is cleared in every node; a number beyond the bitmaps has none.
  std::size_t Byte = Conference / 8;
  if (Byte < ClearedLinks.size()) ClearedLinks[Byte] |= static_cast<std::uint8_t>(0x80u >> (Conference % 8));
  // An index not built yet needs no care: BuildNameIndex will skip the dead slot. Otherwise only
  // this slot leaves the list, so another area of the same name can still be found.
  if (NameIndexBuilt) {
    auto It = NameIndex.find(NameKey(GetFieldText(A->data() + kAreaName, kAreaNameWidth)).str());
    if (It != NameIndex.end()) {
      std::vector<std::uint32_t>& SlotList = It->second;
      for (auto S = SlotList.begin(); S != SlotList.end(); ++S)
        if (*S == Slot) {
          SlotList.erase(S);
          break;
        }
      if (SlotList.empty()) NameIndex.erase(It);
    }
  }
  AreaSlots.Remove(Slot);
  // The header's own 16-bit count must follow the number of live areas.
  LePut16(HeaderBytes.data() + kHdrAreaCnt, static_cast<std::uint16_t>(LeGet16(HeaderBytes.data() + kHdrAreaCnt) - 1));
  // Later areas moved down; the area NextLink remembered may no longer be at its index.
  LinkAreaIndex = -1;
  LinkAreaName.clear();
}

// A path shorter than the field is stored with a zero after it. One that fills the field or is
// longer is cut to the width and has no terminator, so readers must stop at kAreaPathWidth.
void tFastEchoConfig::SetAreaPath(std::string_view Path, int Area) {
  tAreaRecord* A = AreaAt(Area);
  if (!A) return;
  std::uint8_t* Field = A->data() + kAreaPath;
  if (Path.size() < kAreaPathWidth) {
    // An empty view may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!Path.empty()) std::memcpy(Field, Path.data(), Path.size());
    Field[Path.size()] = 0;  // the bytes after the terminator keep their values
  } else {
    std::memcpy(Field, Path.data(), kAreaPathWidth);
  }
}

void tFastEchoConfig::SetAreaStorage(int Code, int Area) {
  tAreaRecord* A = AreaAt(Area);
  if (!A) return;
  std::uint16_t Flags = LeGet16(A->data() + kAreaFlags);
  // Only the low four bits change: 0x1234 with code 5 becomes 0x1235. Higher bits of Code are
  // dropped, so they cannot spill into the type.
  Flags = static_cast<std::uint16_t>((Flags & 0xFFF0) | (static_cast<unsigned>(Code) & 0x0F));
  LePut16(A->data() + kAreaFlags, Flags);
}

// Unlinks one node by clearing the bit in its own bitmap. ClearedLinks is left alone, because a
// bit there would cut the conference off from all nodes.
void tFastEchoConfig::RemoveLink(int Node, int Area) {
  const tAreaRecord* A = AreaAt(Area);
  if (!A || Node < 0 || Node >= NodeCount()) return;
  const std::uint16_t Conference = LeGet16(A->data() + kAreaConference);
  std::vector<std::uint8_t>& Bitmap = Nodes[static_cast<std::size_t>(Node)].AreaBitmap;
  const std::size_t Byte = Conference / 8;
  if (Byte < Bitmap.size()) Bitmap[Byte] = static_cast<std::uint8_t>(Bitmap[Byte] & ~(0x80u >> (Conference % 8)));
}

// A slot is a handle that outlives removals, while an index does not. With three areas and index 1
// removed, AreaSlot(1) is 2 and AreaOfSlot(1) is -1.
int tFastEchoConfig::AreaSlot(int Area) const {
  if (Area < 0 || static_cast<std::size_t>(Area) >= AreaSlots.LiveCount()) return -1;
  return static_cast<int>(AreaSlots.SlotOf(static_cast<std::size_t>(Area)));
}

int tFastEchoConfig::AreaOfSlot(int Slot) const {
  if (Slot < 0 || !AreaSlots.IsLive(static_cast<std::size_t>(Slot))) return -1;
  return static_cast<int>(AreaSlots.PositionOf(static_cast<std::size_t>(Slot)));
}

std::vector<int> tFastEchoConfig::AreaSlotList() const {
  std::vector<int> Slots;
  Slots.reserve(AreaSlots.LiveCount());
  for (std::size_t Slot = 0; Slot < Areas.size(); ++Slot) {
    if (AreaSlots.IsLive(Slot)) Slots.push_back(static_cast<int>(Slot));
  }
  return Slots;
}

// Gives the linked nodes in ascending order, all at once, without moving the cursor of NextLink,
// so it can be called in the middle of such a walk.
std::vector<int> tFastEchoConfig::AreaLinks(int Area) const {
  std::vector<int> Links;
  const tAreaRecord* A = AreaAt(Area);
  if (!A) return Links;
  const std::uint16_t Conference = LeGet16(A->data() + kAreaConference);
  for (std::size_t N = 0; N < Nodes.size(); ++N) {
    if (IsLinked(Nodes[N], Conference)) Links.push_back(static_cast<int>(N));
  }
  return Links;
}

}  // namespace torv
