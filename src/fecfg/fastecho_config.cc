// Loading, storing and clearing the fastecho.cfg model: the file is read whole,
// checked against its own counts and sizes, and cut into records; a store
// writes the same blocks, records and trailing bytes back in file order.
#include "fecfg/fastecho_config.h"

#include <algorithm>
#include <cstring>

#include "util/le_codec.h"
#include "platform/file.h"
#include "util/atomic_file.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

using namespace fastecho;

namespace {
// Turns the bytes of a configuration into the model and back. Load and LoadImage differ only in
// where the bytes come from: both clear the model, check the length and reach Parse through
// ParseOrClear. Parse cuts the bytes in file order with one running offset. Image joins the same
// pieces in the same order, leaving out removed areas and masking cleared link bits, and Store
// writes the result. Failures return true with the reason in Error.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 30;
}  // namespace

// Cursors, the name index and the cached positions go together with the records, since they refer
// to areas and records that no longer exist. Error is not touched, so Load and LoadImage empty it
// themselves.
void tFastEchoConfig::Clear() {
  HeaderBytes.fill(0);
  Ext.clear();
  Blocks.clear();
  Nodes.clear();
  Areas.clear();
  AreaSlots.Reset(0);
  ClearedLinks.clear();
  Trailing.clear();
  BitmapBytes = 0;
  GroupBitmapBytes = 0;
  AreaCursor = 0;
  AreaEndFlag = false;
  LinkCursor = 0;
  LinkEndFlag = false;
  LinkAreaName.clear();
  LinkAreaIndex = -1;
  FirstAkaPos = -1;
  NameIndex.clear();
  NameIndexBuilt = false;
}

bool tFastEchoConfig::Load(tEnv& Env, std::string_view FileName) {
  tFile File;
  if (File.Open(Env, FileName, kAccessRead + kDenyNone)) {
    Error = "cannot open the file: ";
    Error += std::strerror(File.Error());
    return true;
  }
  // Comes after the open, so a file that cannot be opened does not cost the caller the model
  // already held.
  Clear();
  Error.clear();
  std::int64_t Size = File.Size();
  // Tested before the cast: -1 as an unsigned number would be huge and be reported as a file that
  // is too large.
  if (Size < 0) {
    Error = "cannot read the file size";
    return true;
  }
  // Must precede the allocation, which it limits to 1 GiB.
  if (SizeRefused(static_cast<std::uint64_t>(Size))) return true;
  std::vector<std::uint8_t> Data(static_cast<std::size_t>(Size));
  if (File.ReadAt(0, Data.data(), Data.size())) {
    Error = "cannot read the file: ";
    Error += std::strerror(File.Error());
    return true;
  }
  File.Close();
  return ParseOrClear(Data);
}

bool tFastEchoConfig::LoadImage(std::string_view Bytes) {
  Clear();
  Error.clear();
  if (SizeRefused(Bytes.size())) return true;
  return ParseOrClear(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
}

// The lower bound lets Parse read every header field without a check of its own. Both limits are
// inclusive: a file of exactly 4644 bytes passes.
bool tFastEchoConfig::SizeRefused(std::uint64_t Size) {
  if (Size < kHeaderSize) {
    Error = "the file is shorter than its header";
    return true;
  }
  // FastEcho's largest layout (65,535 nodes with full bitmaps) stays far below this.
  if (Size > kMaxFileSize) {
    Error = "the file is larger than any FastEcho configuration";
    return true;
  }
  return false;
}

// Parse fills the model as it goes, so a failure at a late block would otherwise leave the header
// and the earlier blocks behind.
bool tFastEchoConfig::ParseOrClear(const std::vector<std::uint8_t>& Data) {
  if (Parse(Data)) {
    tShortString Why = Error;
    Clear();
    Error = Why;
    return true;
  }
  return false;
}

// Needs at least kHeaderSize bytes and a cleared model, because Ext and Blocks are appended to,
// not replaced.
bool tFastEchoConfig::Parse(const std::vector<std::uint8_t>& Data) {
  const std::uint8_t* H = Data.data();
  std::uint16_t Revision = LeGet16(H + kHdrRevision);
  if (Revision != kRevision) {
    Error = "revision " + IntToStr(Revision) + " instead of " + IntToStr(kRevision);
    return true;
  }
  // The counts are widened to 64 bits so that the products and sums in Needed cannot overflow.
  std::uint64_t NodeCnt = LeGet16(H + kHdrNodeCnt);
  std::uint64_t AreaCnt = LeGet16(H + kHdrAreaCnt);
  std::uint64_t ExtSize = LeGet32(H + kHdrExtSize);
  // The division rounds down to whole bytes. A field value of 4096 gives 512 bitmap bytes, so each
  // node takes 95 + 512 = 607 bytes in the file.
  BitmapBytes = LeGet16(H + kHdrMaxAreas) / 8;
  GroupBitmapBytes = LeGet16(H + kHdrMaxNodes) / 8;
  const std::size_t NodeBytes = kNodeRecordSize + BitmapBytes;
  const std::size_t GroupBytes = kGroupRecordSize + GroupBitmapBytes;

  // FastEcho records the sizes it wrote the records with; another layout would be
  // read misaligned and written back damaged.
  struct {
    std::size_t Offset;
    std::size_t Expected;
    const char* What;
  } const Sizes[] = {{kHdrAreaRecSize, kAreaRecordSize, "area"},
                     {kHdrGroupRecSize, GroupBytes, "group default"},
                     {kHdrNodeRecSize, NodeBytes, "node"}};
  for (const auto& S : Sizes) {
    std::uint16_t Recorded = LeGet16(H + S.Offset);
    if (Recorded != 0 && Recorded != S.Expected) {
      Error = tShortString(S.What) + " record size " + IntToStr(Recorded) + " instead of " +
              IntToStr(static_cast<std::int64_t>(S.Expected));
      return true;
    }
  }

  const std::uint64_t ExtEnd = kHeaderSize + ExtSize;
  const std::uint64_t Needed = ExtEnd + NodeCnt * NodeBytes + AreaCnt * kAreaRecordSize;
  // Once this passes, the node and area copies below stay inside Data without further checks. A
  // longer file is accepted, and its surplus goes to Trailing.
  if (Data.size() < Needed) {
    Error = "the file is cut short: " + IntToStr(static_cast<std::int64_t>(Data.size())) +
            " bytes instead of at least " + IntToStr(static_cast<std::int64_t>(Needed));
    return true;
  }
  std::copy(H, H + kHeaderSize, HeaderBytes.begin());

  std::size_t Pos = kHeaderSize;
  // No block may pass ExtEnd, so the loop ends with Pos exactly there, which is where the first
  // node record starts.
  while (Pos < ExtEnd) {
    if (ExtEnd - Pos < kBlockHeaderSize) {
      Error = "extension block header at " + IntToStr(static_cast<std::int64_t>(Pos)) +
              " runs past the extension area";
      return true;
    }
    tExtBlock Block;
    Block.Type = LeGet16(H + Pos + kBlockType);
    Block.Size = LeGet32(H + Pos + kBlockSize);
    // An index rather than a pointer, because Ext reallocates while it grows.
    Block.FirstRecord = Ext.size();
    Pos += kBlockHeaderSize;
    if (Block.Size > ExtEnd - Pos) {
      Error = "extension block of type " + IntToStr(Block.Type) + " at " +
              IntToStr(static_cast<std::int64_t>(Pos - kBlockHeaderSize)) +
              " runs past the extension area";
      return true;
    }
    std::size_t RecordSize = ExtRecordSize(Block.Type);
    // ExtRecordSize knows only the fixed 206 bytes; the node bitmap behind them depends on the
    // header. With 128 bitmap bytes a record takes 334.
    if (Block.Type == kExtGroupDefaults) RecordSize = GroupBytes;
    // A type the tool does not know is one record filling its block.
    if (RecordSize == 0) RecordSize = Block.Size;
    // RecordSize is still 0 only for an empty block of an unknown type. The first test then avoids
    // a division by zero, and the loop below does not run. A type 7 block of 84 bytes gives two
    // records of 42; one of 85 is refused.
    if (RecordSize != 0 && Block.Size % RecordSize != 0) {
      Error = "extension block of type " + IntToStr(Block.Type) + " at " +
              IntToStr(static_cast<std::int64_t>(Pos - kBlockHeaderSize)) +
              " is not a whole number of records";
      return true;
    }
    const std::size_t End = Pos + Block.Size;
    for (; Pos < End; Pos += RecordSize) {
      tExtRecord Rec;
      Rec.Type = Block.Type;
      Rec.BlockSize = Block.Size;
      if (Block.Type == kExtGroupDefaults) {
        Rec.Bytes.assign(H + Pos, H + Pos + kGroupRecordSize);
        Rec.NodeBitmap.assign(H + Pos + kGroupRecordSize, H + Pos + RecordSize);
      } else {
        Rec.Bytes.assign(H + Pos, H + Pos + RecordSize);
      }
      Ext.push_back(std::move(Rec));
      ++Block.RecordCount;
    }
    Blocks.push_back(Block);
  }

  Nodes.resize(NodeCnt);
  for (tNodeRecord& Node : Nodes) {
    std::copy(H + Pos, H + Pos + kNodeRecordSize, Node.Bytes.begin());
    Node.AreaBitmap.assign(H + Pos + kNodeRecordSize, H + Pos + NodeBytes);
    Pos += NodeBytes;
  }
  Areas.resize(AreaCnt);
  for (tAreaRecord& Area : Areas) {
    std::copy(H + Pos, H + Pos + kAreaRecordSize, Area.begin());
    Pos += kAreaRecordSize;
  }
  // Every area starts out live, so slot and position are equal until the first removal.
  AreaSlots.Reset(Areas.size());
  // One mask byte for each byte of a node's AreaBitmap; Image indexes both with the same number,
  // so the lengths must stay equal.
  ClearedLinks.assign(BitmapBytes, 0);
  Trailing.assign(H + Pos, H + Data.size());
  return false;
}

// The header and the block headers go out as held, not recounted. The area count in HeaderBytes
// must therefore already match the live areas, and the records of a block must still add up to its
// Size, or Parse would cut the result wrongly.
std::string tFastEchoConfig::Image() const {
  std::size_t Total = kHeaderSize + Trailing.size() + AreaSlots.LiveCount() * kAreaRecordSize;
  for (const tExtBlock& B : Blocks) Total += kBlockHeaderSize + B.Size;
  for (const tNodeRecord& N : Nodes) Total += kNodeRecordSize + N.AreaBitmap.size();
  std::string Out;
  Out.reserve(Total);
  auto Append = [&Out](const std::uint8_t* P, std::size_t N) {
    Out.append(reinterpret_cast<const char*>(P), N);
  };
  Append(HeaderBytes.data(), HeaderBytes.size());
  for (const tExtBlock& B : Blocks) {
    std::uint8_t Head[kBlockHeaderSize];
    LePut16(Head + kBlockType, B.Type);
    LePut32(Head + kBlockSize, B.Size);
    Append(Head, sizeof Head);
    for (std::size_t I = B.FirstRecord; I < B.FirstRecord + B.RecordCount; ++I) {
      Append(Ext[I].Bytes.data(), Ext[I].Bytes.size());
      Append(Ext[I].NodeBitmap.data(), Ext[I].NodeBitmap.size());
    }
  }
  // With no mask bit set, the bitmaps go out as they are and the pass over each node's bytes is
  // skipped.
  bool Cleared = false;
  for (std::uint8_t Mask : ClearedLinks) Cleared = Cleared || Mask != 0;
  for (const tNodeRecord& N : Nodes) {
    Append(N.Bytes.data(), N.Bytes.size());
    // Remembers where this bitmap starts in Out, so the masking changes the copy and leaves the
    // model alone. A bitmap byte 0x0D under the mask 0x04 is written as 0x09.
    const std::size_t At = Out.size();
    Append(N.AreaBitmap.data(), N.AreaBitmap.size());
    if (Cleared)
      for (std::size_t B = 0; B < N.AreaBitmap.size(); ++B)
        Out[At + B] = static_cast<char>(N.AreaBitmap[B] & ~ClearedLinks[B]);
  }
  // Walking by slot keeps the file order: with slot 1 of 0 to 2 removed, slots 0 and 2 are
  // written.
  for (std::size_t Slot = 0; Slot < Areas.size(); ++Slot)
    if (AreaSlots.IsLive(Slot)) Append(Areas[Slot].data(), Areas[Slot].size());
  Append(Trailing.data(), Trailing.size());
  return Out;
}

bool tFastEchoConfig::Store(tEnv& Env, std::string_view FileName, bool* WasNotAtomic, const tReplaceOptions& Options,
                            tError* Why) {
  Error.clear();
  // Reset first, so the caller never reads a value left from an earlier call.
  if (WasNotAtomic) *WasNotAtomic = false;
  // A folder that cannot be made fails the write below, which reports it.
  if (!JustPathName(FileName).empty()) (void)MakeDirectoriesOf(Env, FileName);
  if (ReplaceFileContents(Env, FileName, Image(), WasNotAtomic, Options, Why)) {
    Error = "cannot write the file";
    return true;
  }
  return false;
}

}  // namespace torv
