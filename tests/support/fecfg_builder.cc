// Test fixtures for fastecho.cfg built on the shared writer.
#include "support/fecfg_builder.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/scratch_dir.h"

namespace torv {

unsigned ImageGet16(const std::string& Image, std::size_t At) {
  // The bytes go through uint8_t because a plain char may be signed, and 0xFF would then spread
  // ones over the upper bits. Bytes 34 12 give 0x1234. The caller keeps At + 1 inside the image.
  return unsigned{static_cast<std::uint8_t>(Image[At])} | unsigned{static_cast<std::uint8_t>(Image[At + 1])} << 8;
}

std::uint32_t ImageGet32(const std::string& Image, std::size_t At) {
  // The low half comes first: bytes 78 56 34 12 give 0x12345678.
  return ImageGet16(Image, At) | std::uint32_t{ImageGet16(Image, At + 2)} << 16;
}

void ImagePut16(std::string& Image, std::size_t At, unsigned V) {
  // Bits above the low 16 are dropped, which ImagePut32 avoids by splitting its value into halves.
  Image[At] = static_cast<char>(V & 0xFF);
  Image[At + 1] = static_cast<char>((V >> 8) & 0xFF);
}

void ImagePut32(std::string& Image, std::size_t At, std::uint32_t V) {
  ImagePut16(Image, At, V & 0xFFFF);
  ImagePut16(Image, At + 2, V >> 16);
}

tFeAddr FeAddr(std::string_view Text) {
  tFeAddr A;
  if (ParseFeAddr(Text, &A)) ADD_FAILURE() << "bad address in a fixture: " << Text;
  return A;
}

std::string FeCfgImage(const tFeCfgDesc& Desc) {
  std::string Image, Error;
  if (BuildFeCfg(Desc, &Image, &Error)) ADD_FAILURE() << "fastecho.cfg fixture: " << Error;
  return Image;
}

void WriteFeCfgFile(const std::string& Path, const tFeCfgDesc& Desc) {
  PutFile(Path, FeCfgImage(Desc));
}

tFeCfgDesc FeCfgSample() {
  tFeCfgDesc D;
  D.MaxAreas = 64;
  D.MaxNodes = 16;
  D.NetmailPath = "C:\\FE\\NETMAIL\\";
  D.SemaphoreDir = "C:\\FE\\SEM";
  D.SysopNames = {"Ivan Petrov", "Second Sysop"};
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas = {{FeAddr("2:5020/1"), "fidonet"}, {FeAddr("2:5020/1.1"), ""}};
  tFeBlockDesc Groups;
  Groups.Type = 6;
  Groups.Groups = {{0, 3, "C:\\FE\\JAM\\", {0, 1}}, {1, 2, "C:\\FE\\SQ\\", {2}}};
  D.Blocks = {Akas, Groups};
  D.Nodes = {
      {FeAddr("2:5020/10"), {"RU.TEST", "RU.SQUISH", "RU.PASSIVE"}, 0, "UPLINK", "Uplink Sysop"},
      {FeAddr("2:5020/20"), {"RU.TEST", "RU.MSG"}, 0, "DOWN1", "Down One"},
      {FeAddr("2:5020/30.5"), {"RU.TEST", "RU.OLD"}, 1, "DOWN2", "Point Five"},
  };
  // The order matters to callers of FeCfgWithoutAreas, which names areas by position: RU.TEST is 0
  // and RU.OLD is 4.
  D.Areas = {
      {"RU.TEST", 3, 0, false, "C:\\FE\\JAM\\RUTEST", "Test area", 0, -1},
      {"RU.SQUISH", 2, 1, false, "C:\\FE\\SQ\\RUSQ", "Squish area", 0, -1},
      {"RU.MSG", 1, 0, false, "C:\\FE\\MSG\\RUMSG\\", "Msg area", 0, -1},
      {"RU.PASSIVE", 3, 0, true, "C:\\FE\\JAM\\PASSIVE", "Passive area", 0, -1},
      {"RU.OLD", 7, 26, true, "", "Pass-through area", 0, -1},
  };
  return D;
}

tFeCfgDesc FeCfgEveryBlock() {
  tFeCfgDesc D = FeCfgSample();
  D.Seed = 0x5EED1234;
  auto Raw = [](std::uint16_t Type, std::size_t Size, char Fill) {
    tFeBlockDesc B;
    B.Type = Type;
    B.Raw.assign(Size, Fill);
    // Every seventh byte depends on its offset and the block type, so moved or swapped blocks do
    // not look alike. In a block of type 1, byte 0 is 1 and byte 7 is 7 * 31 + 1 = 218. An empty
    // block skips the loop.
    for (std::size_t I = 0; I < B.Raw.size(); I += 7) B.Raw[I] = static_cast<char>(I * 31 + Type);
    return B;
  };
  // Both are copied out first, because the assignment below replaces the list they come from.
  tFeBlockDesc Akas = D.Blocks[0], Groups = D.Blocks[1];
  D.Blocks = {
      Raw(0, 10, '\x00'),        // first block of type 0
      Raw(1, 2 * 72, '\x11'),
      Raw(1, 72, '\x12'),        // neighbour of the same type
      Groups,
      Raw(6, 0, '\x00'),         // empty block
      Akas,
      Raw(8, 62, '\x08'),
      Raw(9, 3 * 128, '\x09'),
      Raw(10, 74, '\x0A'),
      Raw(4106, 2 * 74, '\x1A'),
      Raw(11, 64, '\x0B'),
      Raw(4107, 64, '\x1B'),
      Raw(12, 4 * 36, '\x0C'),
      Raw(300, 13, '\x30'),      // unknown type, odd size
      Raw(301, 65536, '\x31'),   // unknown type, low 16 bits of its size 0
      Raw(302, 0, '\x00'),       // unknown type, empty
  };
  D.Trailing = std::string("\x01\x02trailing\xFF", 11);
  return D;
}

// Works on raw offsets, without the config class, so its result can serve as an independent
// expectation. The image is read as a header, the extension blocks, the node records, the area
// records of 190 bytes and whatever follows.
std::string FeCfgWithoutAreas(std::string B, const std::set<int>& Removed) {
  const std::size_t Header = 4644;
  const std::uint32_t NodeCnt = ImageGet16(B, 6), AreaCnt = ImageGet16(B, 8), MaxAreas = ImageGet16(B, 4634);
  // The length of the extension blocks, stored at 4640, leads to the first node. A node record is
  // 95 bytes plus one bit per possible area, so MaxAreas 64 gives a stride of 95 + 8 = 103.
  const std::size_t Nodes = Header + ImageGet32(B, 4640), Stride = 95 + MaxAreas / 8;
  const std::size_t Areas = Nodes + NodeCnt * Stride;
  // Out begins with the same bytes as B, so the node offsets worked out above also hold in Out.
  std::string Out = B.substr(0, Areas);
  for (std::uint32_t A = 0; A < AreaCnt; ++A) {
    std::string Rec = B.substr(Areas + A * 190, 190);
    if (!Removed.count(static_cast<int>(A))) {
      Out += Rec;
      continue;
    }
    // The bit to clear comes from the number stored in the record, not from the area's position.
    // Number 10 clears mask 0x20 in bitmap byte 1, as bits count from the high end. A number
    // beyond the bitmap is skipped, since clearing it would touch the next record.
    std::uint32_t Conf = ImageGet16(Rec, 54);
    for (std::uint32_t N = 0; N < NodeCnt && Conf / 8 < MaxAreas / 8; ++N)
      Out[Nodes + N * Stride + 95 + Conf / 8] &= static_cast<char>(~(0x80 >> (Conf % 8)));
  }
  Out += B.substr(Areas + AreaCnt * 190);
  // The new count trusts the size of Removed, so every position in it must be between 0 and
  // AreaCnt - 1.
  std::uint32_t Left = AreaCnt - static_cast<std::uint32_t>(Removed.size());
  Out[8] = static_cast<char>(Left & 0xFF);
  Out[9] = static_cast<char>(Left >> 8);
  return Out;
}

}  // namespace torv
