// Layout of FastEcho's binary configuration file, revision 6: offsets and sizes
// of the header, extension blocks, node and area records (read and written with
// the little-endian field codecs of util/le_codec.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace torv {

namespace fastecho {

inline constexpr std::uint16_t kRevision = 6;

// Header.
inline constexpr std::size_t kHeaderSize = 4644;
inline constexpr std::size_t kHdrRevision = 0;        // 16-bit
inline constexpr std::size_t kHdrNodeCnt = 6;         // 16-bit
inline constexpr std::size_t kHdrAreaCnt = 8;         // 16-bit
inline constexpr std::size_t kHdrNetmailPath = 12;    // text
inline constexpr std::size_t kHdrSemaphoreDir = 908;  // text
inline constexpr std::size_t kHdrPathWidth = 56;
inline constexpr std::size_t kHdrSysopNames = 3256;   // table of kSysopNameCount entries
inline constexpr std::size_t kSysopNameStride = 40;
inline constexpr std::size_t kSysopNameMax = 35;
inline constexpr int kSysopNameCount = 11;
inline constexpr std::size_t kSysopNameWidth = 36;  // the bytes of an entry's name field
// Record counts of two extension types, as FastEcho 1.46 keeps them (8-bit each):
// readers such as husky's take that many group-default records from a type-6 block.
inline constexpr std::size_t kHdrGroupDefaultCnt = 3231;
inline constexpr std::size_t kHdrAkaCnt = 3250;
// Record sizes FastEcho wrote the file with (0 when it did not record them).
inline constexpr std::size_t kHdrAreaRecSize = 4630;   // 16-bit
inline constexpr std::size_t kHdrGroupRecSize = 4632;  // 16-bit
inline constexpr std::size_t kHdrMaxAreas = 4634;      // 16-bit, bits per node area bitmap
inline constexpr std::size_t kHdrMaxNodes = 4636;      // 16-bit, bits per group node bitmap
inline constexpr std::size_t kHdrNodeRecSize = 4638;   // 16-bit
inline constexpr std::size_t kHdrExtSize = 4640;       // 32-bit

// Extension blocks: a 6-byte header (type 16-bit, size 32-bit of the bytes that follow).
inline constexpr std::size_t kBlockHeaderSize = 6;
inline constexpr std::size_t kBlockType = 0;
inline constexpr std::size_t kBlockSize = 2;
inline constexpr std::uint16_t kExtGroupDefaults = 6;
inline constexpr std::uint16_t kExtAkas = 7;

// Bytes per record of the known extension types; 0 for a type read as one
// record filling its whole block. Type 6 is followed by a node bitmap.
inline constexpr std::size_t ExtRecordSize(std::uint16_t Type) {
  switch (Type) {
    case 1: return 72;
    case 6: return 206;
    case 7: return 42;
    case 8: return 62;
    case 9: return 128;
    case 10:
    case 4106: return 74;
    case 11:
    case 4107: return 64;
    case 12: return 36;
    default: return 0;
  }
}

// Group-default record (type 6): group number, then a template area record.
inline constexpr std::size_t kGroupRecordSize = 206;
inline constexpr std::size_t kGrpGroup = 0;     // 8-bit
inline constexpr std::size_t kGrpTemplate = 16; // an area record laid out from here

// AKA record (type 7).
inline constexpr std::size_t kAkaRecordSize = 42;
inline constexpr std::size_t kAkaAddress = 0;  // zone, net, node, point: 16-bit each
inline constexpr std::size_t kAkaDomain = 8;
inline constexpr std::size_t kAkaDomainWidth = 28;

// Node record; its area bitmap (MaxAreas div 8 bytes) follows it in the file.
inline constexpr std::size_t kNodeRecordSize = 95;
inline constexpr std::size_t kNodeAddress = 0;  // zone, net, node, point: 16-bit each
inline constexpr std::size_t kNodeAka = 16;     // 8-bit
inline constexpr std::size_t kNodePassword = 36;
inline constexpr std::size_t kNodePasswordWidth = 9;
inline constexpr std::size_t kNodeSysop = 59;
inline constexpr std::size_t kNodeSysopWidth = 36;

// Area record.
inline constexpr std::size_t kAreaRecordSize = 190;
inline constexpr std::size_t kAreaName = 0;
inline constexpr std::size_t kAreaNameWidth = 52;
inline constexpr std::size_t kAreaConference = 54;  // 16-bit
inline constexpr std::size_t kAreaGroup = 61;       // 8-bit
inline constexpr std::size_t kAreaFlags = 62;       // 16-bit: bits 0-3 storage, 4-7 type
inline constexpr std::size_t kAreaAdvFlags = 64;    // 16-bit: bit 3 passive
inline constexpr std::uint16_t kAdvFlagPassive = 0x0008;
inline constexpr std::size_t kAreaPath = 82;
inline constexpr std::size_t kAreaPathWidth = 56;
inline constexpr std::size_t kAreaDesc = 138;
inline constexpr std::size_t kAreaDescWidth = 52;

// Storage codes (low nibble of the area flags).
inline constexpr int kStorageHudson = 0;
inline constexpr int kStorageMsg = 1;
inline constexpr int kStorageSquish = 2;
inline constexpr int kStorageJam = 3;
inline constexpr int kStoragePassThrough = 7;

}  // namespace fastecho

}  // namespace torv
