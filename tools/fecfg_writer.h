// Writes revision-6 fastecho.cfg files from a description given in C++ (nodes
// with links, areas, group defaults, AKAs, any other extension blocks), for the
// tests, the fuzz corpus and the benchmarks. Offsets are spelled out here on
// their own, apart from the reader's, and nothing here reads a file or a text of
// one: the tests check fecfg and the tool against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

struct tFeAddr {
  std::uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

struct tFeNodeDesc {
  tFeAddr Addr;
  std::vector<std::string> Links;  // names of the areas the node is linked to
  int Aka = 0;
  std::string Password;
  std::string Sysop;
};

struct tFeAreaDesc {
  std::string Name;
  int Storage = 3;  // 0 Hudson, 1 *.msg, 2 Squish, 3 JAM, 7 pass-through
  int Group = 0;    // group number: 0..25 'A'..'Z', 26..34 '1'..'9'
  bool Passive = false;
  std::string Path;
  std::string Desc;
  int Type = 0;         // 0 echomail
  int Conference = -1;  // -1: the area's position in the list
};

struct tFeGroupDesc {
  int Group = 0;
  int Storage = 3;
  std::string Path;
  std::vector<int> Nodes;  // bits set in the group's node bitmap
};

struct tFeAkaDesc {
  tFeAddr Addr;
  std::string Domain;
};

// One extension block: AKAs (type 7) or group defaults (type 6) when those lists
// are given, else Raw as the block's bytes. Size, when not negative, replaces
// the block size written in its header (to damage a file on purpose).
struct tFeBlockDesc {
  std::uint16_t Type = 0;
  std::vector<tFeAkaDesc> Akas;
  std::vector<tFeGroupDesc> Groups;
  std::string Raw;
  std::int64_t Size = -1;
};

struct tFeCfgDesc {
  std::uint16_t Revision = 6;
  std::uint16_t MaxAreas = 1024;
  std::uint16_t MaxNodes = 256;
  bool RecordSizes = true;  // record the record sizes in the header as FastEcho does
  std::uint32_t Seed = 0;   // not 0: bytes no field sets are filled with noise from it
  // The header's counts of AKA and group-default records (8-bit each); -1: the
  // number of records of the type-7 and type-6 blocks, as FastEcho keeps them.
  int AkaCount = -1;
  int GroupCount = -1;
  std::string NetmailPath;
  std::string SemaphoreDir;
  std::vector<std::string> SysopNames;  // entries 0..10
  std::vector<tFeBlockDesc> Blocks;
  std::vector<tFeNodeDesc> Nodes;
  std::vector<tFeAreaDesc> Areas;
  std::string Trailing;  // bytes after the last area record
};

// "zone:net/node[.point]"; true on failure.
[[nodiscard]] bool ParseFeAddr(std::string_view Text, tFeAddr* Addr);

// The file image; true on failure (an unknown link, a link beyond the bitmaps,
// a text too long for its field) with the reason in *Error.
[[nodiscard]] bool BuildFeCfg(const tFeCfgDesc& Desc, std::string* Image, std::string* Error);
[[nodiscard]] bool WriteFeCfg(const std::string& Path, const tFeCfgDesc& Desc, std::string* Error);

}  // namespace torv
