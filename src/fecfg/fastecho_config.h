// tFastEchoConfig: the whole of FastEcho's fastecho.cfg in memory. Records are
// kept as the bytes read and only the fields the tool changes are patched, so a
// load followed by a store reproduces the file byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fecfg/fastecho_format.h"
#include "fecfg/slot_index.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

// One record of the extension area. BlockSize is the size field of the block
// the record was cut from; NodeBitmap is filled for group defaults (type 6) only.
struct tExtRecord {
  std::uint16_t Type = 0;
  std::uint32_t BlockSize = 0;
  std::vector<std::uint8_t> Bytes;
  std::vector<std::uint8_t> NodeBitmap;
};

// One extension block as found in the file: its header and the records cut
// from it. Keeping the blocks lets a store repeat every block header exactly,
// also for empty blocks and for neighbouring blocks of one type.
struct tExtBlock {
  std::uint16_t Type = 0;
  std::uint32_t Size = 0;
  std::size_t FirstRecord = 0;
  std::size_t RecordCount = 0;
};

struct tNodeRecord {
  std::array<std::uint8_t, fastecho::kNodeRecordSize> Bytes{};
  std::vector<std::uint8_t> AreaBitmap;  // MaxAreas div 8 bytes
};

using tAreaRecord = std::array<std::uint8_t, fastecho::kAreaRecordSize>;

// Group character for no group or an unknown one.
inline constexpr char kNoGroup = static_cast<char>(255);

class tFastEchoConfig {
 public:
  tFastEchoConfig() { Clear(); }
  ~tFastEchoConfig() { Done(); }
  tFastEchoConfig(const tFastEchoConfig&) = delete;
  tFastEchoConfig& operator=(const tFastEchoConfig&) = delete;

  // Reads the whole file; true on failure. A missing file leaves the model as
  // it was; any other failure leaves it cleared. A file that is cut short, whose
  // extension blocks do not fill its extension size exactly, or whose recorded
  // record sizes differ from the ones read with is refused.
  [[nodiscard]] bool Load(tEnv& Env, std::string_view FileName);
  // Load from a file image in memory; true on failure (the model is then cleared).
  [[nodiscard]] bool LoadImage(std::string_view Bytes);
  // Writes the model back, replacing the file atomically; true on failure (the
  // old file then stays as it was). *WasNotAtomic is set when the file had to be
  // rewritten in place (which Options may refuse or prepare for). *Why (when
  // given) receives the reason of a failure (util/atomic_file.h).
  [[nodiscard]] bool Store(tEnv& Env, std::string_view FileName, bool* WasNotAtomic = nullptr, const tReplaceOptions& Options = {},
                           tError* Why = nullptr);
  void Clear();
  void Done() { Clear(); }
  // Why the last Load or Store failed (empty after a success).
  const tShortString& ErrorText() const { return Error; }
  // The byte image Store writes.
  std::string Image() const;

  int AreaCount() const { return static_cast<int>(AreaSlots.LiveCount()); }
  int NodeCount() const { return static_cast<int>(Nodes.size()); }

  // Area getters; an index outside the list gives "", -1, kNoGroup or false.
  tShortString AreaName(int Area) const;
  tShortString AreaDesc(int Area) const;
  tShortString AreaPath(int Area) const;
  int AreaType(int Area) const;
  int AreaStorage(int Area) const;
  char AreaGroup(int Area) const;
  bool IsPassive(int Area) const;

  // Node getters; an index outside the list gives "" or -1.
  tShortString NodeAddr(int Node) const;
  tShortString NodeName(int Node) const;
  int NodeAka(int Node) const;
  tShortString NodeAfixPassword(int Node) const;

  // The system's own address number Aka ("" when there is none).
  tShortString AkaAddr(int Aka) const;
  // Defaults for new areas of a group ("" or -1 for an unknown group).
  tShortString GroupPath(char Group) const;
  int GroupStorage(char Group) const;

  tShortString SysopName(int Entry) const;
  tShortString NetmailPath() const;
  tShortString SemaphoreDir() const;
  tShortString BusyFlagName() const;

  // Lookups: the lowest matching index, or -1.
  int FindArea(std::string_view Name) const;
  int FindNode(std::string_view Addr) const;

  // Cursors. NextArea hands out the areas in order; NextLink the nodes linked
  // to the named area. Each sets its end flag when it has nothing more.
  void NextArea(int& Area, bool Restart);
  bool AreaEnd() const { return AreaEndFlag; }
  // The next NextArea without Restart hands out Area: after removing the area
  // just handed out, ContinueAreaAt(it) goes on with the area that moved into its
  // place, as a restarted walk would reach it, without walking the kept ones again.
  void ContinueAreaAt(int Area) { AreaCursor = Area; }
  void NextLink(int& Node, std::string_view AreaName, bool Restart);
  bool LinkEnd() const { return LinkEndFlag; }

  // Edits; an index outside the area list changes nothing.
  void RemoveArea(int Area);
  void SetAreaPath(std::string_view Path, int Area);
  void SetAreaStorage(int Code, int Area);
  // Clears the link of Node to Area; an index outside its list changes nothing.
  void RemoveLink(int Node, int Area);

  // Slots: an area keeps its slot, the place of its record in the file as
  // loaded, while other areas are removed. -1 for an index or a slot that
  // names no area.
  int AreaSlot(int Area) const;
  int AreaOfSlot(int Slot) const;
  // The slots of the areas, in order.
  std::vector<int> AreaSlotList() const;
  // The nodes linked to Area, in node order (none for an index outside the list).
  std::vector<int> AreaLinks(int Area) const;

  // Read access for tests and diagnostics.
  const std::array<std::uint8_t, fastecho::kHeaderSize>& Header() const { return HeaderBytes; }
  const std::vector<tExtRecord>& ExtRecords() const { return Ext; }
  const std::vector<tExtBlock>& ExtBlocks() const { return Blocks; }
  const std::vector<tNodeRecord>& NodeRecords() const { return Nodes; }

 private:
  const tAreaRecord* AreaAt(int Area) const;
  tAreaRecord* AreaAt(int Area);
  const tNodeRecord* NodeAt(int Node) const;
  int FirstAka() const;
  bool IsLinked(const tNodeRecord& Node, std::uint16_t Conference) const;
  void BuildNameIndex() const;
  [[nodiscard]] bool Parse(const std::vector<std::uint8_t>& Data);
  // Load's and LoadImage's shared steps: a length no fastecho.cfg has is
  // refused (Error says why); a parse that fails leaves the model cleared.
  [[nodiscard]] bool SizeRefused(std::uint64_t Size);
  [[nodiscard]] bool ParseOrClear(const std::vector<std::uint8_t>& Data);

  std::array<std::uint8_t, fastecho::kHeaderSize> HeaderBytes{};
  std::vector<tExtRecord> Ext;
  std::vector<tExtBlock> Blocks;
  std::vector<tNodeRecord> Nodes;
  std::vector<tAreaRecord> Areas;  // by slot; removed areas stay until Clear
  tSlotIndex AreaSlots;
  // Link bits RemoveArea has cleared, by bitmap byte; applied to every node's
  // bitmap when it is read or written, so a removal costs no walk over the nodes.
  std::vector<std::uint8_t> ClearedLinks;
  std::vector<std::uint8_t> Trailing;  // bytes after the last area record
  std::size_t BitmapBytes = 0;         // MaxAreas div 8
  std::size_t GroupBitmapBytes = 0;    // MaxNodes div 8
  tShortString Error;

  // Enumeration state.
  int AreaCursor = 0;
  bool AreaEndFlag = false;
  int LinkCursor = 0;
  bool LinkEndFlag = false;
  tShortString LinkAreaName;
  int LinkAreaIndex = -1;
  mutable int FirstAkaPos = -1;
  // Upper-cased area name -> live slots holding it, ascending; built on first use.
  mutable std::unordered_map<std::string, std::vector<std::uint32_t>> NameIndex;
  mutable bool NameIndexBuilt = false;
};

// Group number of an area or group-default record <-> group character.
char GroupChar(int Number);
int GroupNumber(char Group);  // -1 for a character that names no group

}  // namespace torv
