// The questions and edits on the fastecho.cfg model: getters and their neutral
// results, lookups, cursors, and the edits as they reach the stored file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fecfg/fastecho_config.h"
#include "platform/env.h"
#include "support/fecfg_builder.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Each test describes a system, writes it as a file and loads it into Config. Tests of edits then
// write the model out and compare bytes with Image, so a stray change anywhere in the file shows
// up, not only in the field a getter reads.
class AreaOpsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test writes files without a
  // scratch directory.
  void SetUp() override { ASSERT_FALSE(Dir.Path().empty()); }
  // Loads the image into Config; Image keeps what was loaded.
  void LoadImage(const std::string& Bytes) {
    Image = Bytes;
    PutFile(Dir / "fastecho.cfg", Image);
    // Load returns true on failure. The ASSERT leaves only this helper, so the calling test still
    // runs on after a failed load.
    ASSERT_FALSE(Config.Load(CurrentEnv(), Dir / "fastecho.cfg")) << Config.ErrorText().str();
  }
  void Load(const tFeCfgDesc& Desc) { LoadImage(FeCfgImage(Desc)); }
  // Writes to out.cfg, so the loaded fastecho.cfg stays as it was and a test may call this after
  // each edit. The check is an EXPECT because gtest's ASSERT macros need a function returning
  // void.
  std::string Stored() {
    EXPECT_FALSE(Config.Store(CurrentEnv(), Dir / "out.cfg"));
    return ReadFileBytes(Dir / "out.cfg");
  }

  tScratchDir Dir;
  std::string Image;
  tFastEchoConfig Config;
};

// Where the records lie in an image (offsets of the file format).
struct tLayout {
  std::size_t Nodes, NodeSize, Areas;
  // The extension blocks start at 4644 and their total length stands at 4640; the nodes follow
  // them, then the areas. A node record is 95 fixed bytes plus one bit per conference, rounded
  // down to whole bytes: a maximum of 61 areas gives 61 / 8 = 7, so 102 bytes.
  explicit tLayout(const std::string& S) {
    Nodes = 4644 + ImageGet32(S, 4640);
    NodeSize = 95 + ImageGet16(S, 4634) / 8;
    Areas = Nodes + ImageGet16(S, 6) * NodeSize;
  }
  // The index isn't checked against the area count. Offsets hold for the image given to the
  // constructor; removing an area leaves them valid, since the areas lie behind the nodes.
  std::size_t Area(int I) const { return Areas + 190 * static_cast<std::size_t>(I); }
  std::size_t Bitmap(int N) const { return Nodes + NodeSize * static_cast<std::size_t>(N) + 95; }
};

// Conferences run from the top bit down: 0 is 0x80 of the first byte, 55 is bit 0 of byte 6. The
// conference must lie within the bitmap, or the read lands in the record that follows.
bool LinkBit(const std::string& S, const tLayout& L, int Node, int Conference) {
  return (static_cast<std::uint8_t>(S[L.Bitmap(Node) + Conference / 8]) >> (7 - Conference % 8)) & 1;
}

TEST_F(AreaOpsTest, AreaGettersAndTheirNeutralResults) {
  tFeCfgDesc Desc = FeCfgSample();
  Desc.Seed = 77;  // noise after every terminator
  // Type and storage share one byte, type in the high nibble, so this area with storage 2 must
  // read back as two separate numbers.
  Desc.Areas[1].Type = 5;
  Desc.Areas.push_back({std::string(52, 'N'), 2, 40, false, std::string(56, 'P'), std::string(52, 'D'), 0, -1});
  Load(Desc);
  struct {
    int Index;
    const char* Name;
    const char* Path;
    const char* Desc;
    int Type, Storage;
    char Group;
    bool Passive;
  } const Cases[] = {
      {0, "RU.TEST", "C:\\FE\\JAM\\RUTEST", "Test area", 0, 3, 'A', false},
      {1, "RU.SQUISH", "C:\\FE\\SQ\\RUSQ", "Squish area", 5, 2, 'B', false},
      {3, "RU.PASSIVE", "C:\\FE\\JAM\\PASSIVE", "Passive area", 0, 3, 'A', true},
      {4, "RU.OLD", "", "Pass-through area", 0, 7, '1', true},
      {-1, "", "", "", -1, -1, kNoGroup, false},
      {6, "", "", "", -1, -1, kNoGroup, false},
  };
  // Six areas are loaded, so -1 and 6 lie just outside the range. Type and storage answer -1 there
  // because 0 is a real value for a type.
  for (const auto& C : Cases) {
    SCOPED_TRACE("area " + std::to_string(C.Index));
    EXPECT_EQ(Config.AreaName(C.Index), C.Name);
    EXPECT_EQ(Config.AreaPath(C.Index), C.Path);
    EXPECT_EQ(Config.AreaDesc(C.Index), C.Desc);
    EXPECT_EQ(Config.AreaType(C.Index), C.Type);
    EXPECT_EQ(Config.AreaStorage(C.Index), C.Storage);
    EXPECT_EQ(Config.AreaGroup(C.Index), C.Group);
    EXPECT_EQ(Config.IsPassive(C.Index), C.Passive);
  }
  // Fields filled to their end without a terminator give their full width; group 40 names none.
  EXPECT_EQ(Config.AreaName(5), std::string(52, 'N'));
  EXPECT_EQ(Config.AreaPath(5), std::string(56, 'P'));
  EXPECT_EQ(Config.AreaDesc(5), std::string(52, 'D'));
  EXPECT_EQ(Config.AreaGroup(5), kNoGroup);
}

TEST_F(AreaOpsTest, NodesAkasGroupsAndHeaderTexts) {
  tFeCfgDesc Desc = FeCfgEveryBlock();  // the AKAs are not the first extension records
  Desc.SysopNames.resize(11);
  // 35 characters are the longest name that leaves room for a terminator in the 36-byte field.
  Desc.SysopNames[10] = std::string(35, 'S');
  // A second record for group A later in the list overrides the first.
  tFeBlockDesc Late;
  Late.Type = 6;
  Late.Groups = {{0, 1, "C:\\FE\\LATE\\", {}}};
  Desc.Blocks.push_back(Late);
  Load(Desc);

  EXPECT_EQ(Config.NodeAddr(0), "2:5020/10");
  EXPECT_EQ(Config.NodeAddr(2), "2:5020/30.5");
  EXPECT_EQ(Config.NodeName(1), "Down One");
  EXPECT_EQ(Config.NodeAka(2), 1);
  EXPECT_EQ(Config.NodeAfixPassword(0), "UPLINK");
  // Three nodes are loaded, so these are the nearest indexes outside. The AKA answers -1, as 0
  // would name the first AKA.
  for (int Bad : {-1, 3}) {
    EXPECT_EQ(Config.NodeAddr(Bad), "");
    EXPECT_EQ(Config.NodeName(Bad), "");
    EXPECT_EQ(Config.NodeAka(Bad), -1);
    EXPECT_EQ(Config.NodeAfixPassword(Bad), "");
  }

  EXPECT_EQ(Config.AkaAddr(0), "2:5020/1@fidonet");
  EXPECT_EQ(Config.AkaAddr(1), "2:5020/1.1");
  EXPECT_EQ(Config.AkaAddr(2), "");  // the record after the AKAs is of another type
  EXPECT_EQ(Config.AkaAddr(-1), "");
  EXPECT_EQ(Config.AkaAddr(1000), "");

  EXPECT_EQ(Config.GroupPath('A'), "C:\\FE\\LATE\\");
  EXPECT_EQ(Config.GroupStorage('A'), 1);
  EXPECT_EQ(Config.GroupPath('B'), "C:\\FE\\SQ\\");
  EXPECT_EQ(Config.GroupStorage('B'), 2);
  // 'C' is a valid group without a record, while 'a' shows that group letters are not folded to
  // upper case here, unlike area names in FindArea.
  for (char Unknown : {'C', 'a', '0', kNoGroup}) {
    EXPECT_EQ(Config.GroupPath(Unknown), "");
    EXPECT_EQ(Config.GroupStorage(Unknown), -1);
  }

  EXPECT_EQ(Config.SysopName(0), "Ivan Petrov");
  EXPECT_EQ(Config.SysopName(10), std::string(35, 'S'));
  EXPECT_EQ(Config.SysopName(11), "");
  EXPECT_EQ(Config.SysopName(-1), "");
  EXPECT_EQ(Config.NetmailPath(), "C:\\FE\\NETMAIL\\");
  EXPECT_EQ(Config.SemaphoreDir(), "C:\\FE\\SEM");
}

TEST_F(AreaOpsTest, GroupCharacters) {
  // Letters take 0 to 25 and the digits 1 to 9 take 26 to 34, so 35 is the first number without a
  // character.
  const std::pair<int, char> Cases[] = {{0, 'A'}, {25, 'Z'}, {26, '1'}, {34, '9'}, {35, kNoGroup}, {-1, kNoGroup}};
  for (const auto& [Number, Char] : Cases) {
    SCOPED_TRACE(Number);
    EXPECT_EQ(GroupChar(Number), Char);
    // kNoGroup stands for every number out of range, so it can't be turned back into one.
    if (Char != kNoGroup) {
      EXPECT_EQ(GroupNumber(Char), Number);
    }
  }
  EXPECT_EQ(GroupNumber('a'), -1);
  EXPECT_EQ(GroupNumber('0'), -1);
}

TEST_F(AreaOpsTest, BusyFlagName) {
  // A backslash is added only where the directory doesn't already end in a separator or a colon.
  // After "D:" it would turn the drive's current directory into its root.
  const std::pair<const char*, const char*> Cases[] = {
      {"C:\\FE\\SEM", "C:\\FE\\SEM\\febusy.0"}, {"C:\\FE\\SEM\\", "C:\\FE\\SEM\\febusy.0"},
      {"/var/sem/", "/var/sem/febusy.0"},       {"D:", "D:febusy.0"},
      {"", "febusy.0"},
  };
  // This Dir hides the fixture's scratch directory inside the loop; Load is a member and still
  // writes to the fixture's.
  for (const auto& [Dir, Flag] : Cases) {
    SCOPED_TRACE(Dir);
    tFeCfgDesc Desc;
    Desc.SemaphoreDir = Dir;
    Config.Clear();
    Load(Desc);
    EXPECT_EQ(Config.BusyFlagName(), Flag);
  }
}

TEST_F(AreaOpsTest, FindAreaIgnoresCaseAndFollowsRemovals) {
  tFeCfgDesc Desc = FeCfgSample();
  const std::string Long(52, 'L');
  Desc.Areas.push_back({"ru.test", 3, 0, false, "", "", 0, -1});  // a second RU.TEST, index 5
  Desc.Areas.push_back({Long, 3, 0, false, "", "", 0, -1});       // index 6
  Desc.Areas.push_back({"\x8F\xE0\xA8\xA2\xA5\xE2", 3, 0, false, "", "", 0, -1});  // cp866, index 7
  Load(Desc);
  EXPECT_EQ(Config.FindArea("Ru.Test"), 0);  // the lowest index of two
  EXPECT_EQ(Config.FindArea("RU.MSG"), 2);
  EXPECT_EQ(Config.FindArea("RU.NONE"), -1);
  EXPECT_EQ(Config.FindArea(""), -1);
  EXPECT_EQ(Config.FindArea(Long + "XXXXXXXX"), 6);  // cut to 52 first
  // The whole name must match: 51 letters are only the beginning of the stored 52.
  EXPECT_EQ(Config.FindArea(std::string(51, 'L')), -1);
  // The two lower-case ranges of cp866 lie at different distances from their capitals: E0 folds to
  // 90, but A8 to 88. Folding ASCII alone would miss this name.
  EXPECT_EQ(Config.FindArea("\x8F\x90\x88\x82\x85\x92"), 7);  // upper-cased cp866

  // Every later area moves down by one, so "ru.test" goes from 5 to 4 and an index kept from an
  // earlier lookup would be wrong.
  Config.RemoveArea(0);
  EXPECT_EQ(Config.FindArea("RU.TEST"), 4);  // the other one, moved down
  EXPECT_EQ(Config.FindArea("RU.MSG"), 1);
  Config.RemoveArea(4);
  EXPECT_EQ(Config.FindArea("RU.TEST"), -1);
  EXPECT_EQ(Config.FindArea(Long), 4);
  EXPECT_EQ(Config.AreaName(4), Long);
  EXPECT_EQ(Config.AreaCount(), 6);
}

TEST_F(AreaOpsTest, FindNodeReadsFourAddressNumbers) {
  Load(FeCfgSample());
  // Domains are ignored and a missing or unreadable point counts as 0, so "2:5020/30" doesn't
  // match 30.5. 65546 is 65536 + 10 and would match node 10 if it were cut to 16 bits.
  const std::pair<const char*, int> Cases[] = {
      {"2:5020/10", 0},     {"2:5020/10.0", 0}, {"2:5020/10@fidonet", 0}, {"2:5020/30.5", 2},
      {"2:5020/30", -1},    {"2:5020/20.0@fidonet", 1}, {"garbage", -1}, {"", -1},
      {"2:5020/10.x", 0},   {"2:5020/65546", -1},
  };
  for (const auto& [Text, Index] : Cases) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Config.FindNode(Text), Index);
  }
}

TEST_F(AreaOpsTest, NextAreaWalksAndFollowsARemoval) {
  Load(FeCfgSample());
  std::vector<std::string> Seen;
  int Area = -1;
  // Passing true starts the walk, false goes on from the cursor Config keeps. At the end the index
  // becomes -1 and AreaEnd turns true, so the test must come before the index is used.
  for (Config.NextArea(Area, true); !Config.AreaEnd(); Config.NextArea(Area, false)) {
    Seen.push_back(Config.AreaName(Area).str());
    if (Seen.size() == 2) Config.RemoveArea(Area);  // RU.MSG moves into its place and is skipped
  }
  EXPECT_EQ(Area, -1);
  EXPECT_EQ(Seen, (std::vector<std::string>{"RU.TEST", "RU.SQUISH", "RU.PASSIVE", "RU.OLD"}));
  Config.NextArea(Area, true);
  EXPECT_EQ(Area, 0);
  EXPECT_FALSE(Config.AreaEnd());

  // Continuing at the removed index reaches the area that moved into its place.
  Seen.clear();
  for (Config.NextArea(Area, true); !Config.AreaEnd(); Config.NextArea(Area, false)) {
    Seen.push_back(Config.AreaName(Area).str());
    if (Seen.size() == 2) {
      Config.RemoveArea(Area);
      // The removal at index 1 puts RU.PASSIVE there. Without this call the next step would go to
      // 2 and miss it.
      Config.ContinueAreaAt(Area);
    }
  }
  EXPECT_EQ(Seen, (std::vector<std::string>{"RU.TEST", "RU.MSG", "RU.PASSIVE", "RU.OLD"}));
}

TEST_F(AreaOpsTest, NextLinkCountsLinks) {
  tFeCfgDesc Desc = FeCfgSample();
  Desc.MaxAreas = 1001;  // 125 bitmap bytes: conference 1000 lies beyond them
  Desc.Areas.push_back({"RU.LONELY", 3, 0, false, "", "", 0, -1});
  Desc.Areas.push_back({"RU.FAR", 3, 0, false, "", "", 0, 1000});
  Load(Desc);
  struct {
    const char* Area;
    std::vector<int> Links;
  } const Cases[] = {
      {"RU.TEST", {0, 1, 2}}, {"ru.squish", {0}}, {"RU.OLD", {2}}, {"RU.LONELY", {}},
      {"RU.FAR", {}},         {"RU.NONE", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Area);
    std::vector<int> Got;
    int Node = -1;
    // An area without links, one beyond the bitmaps and an unknown name all end the walk at its
    // first call, with Node at -1.
    for (Config.NextLink(Node, C.Area, true); !Config.LinkEnd(); Config.NextLink(Node, C.Area, false))
      Got.push_back(Node);
    EXPECT_EQ(Node, -1);
    EXPECT_EQ(Got, C.Links);
  }
  // Two calls tell one link from several: the second keeps LinkEnd false.
  int Node = -1;
  Config.NextLink(Node, "RU.TEST", true);
  Config.NextLink(Node, "RU.TEST", false);
  EXPECT_EQ(Node, 1);
  EXPECT_FALSE(Config.LinkEnd());
  // After a removal moves the remembered area down, it is looked up again.
  Config.NextLink(Node, "RU.OLD", true);
  EXPECT_EQ(Node, 2);
  // RU.OLD moves from 4 to 3 and RU.LONELY, which has no links, takes index 4. A stale index would
  // therefore end the walk at once.
  Config.RemoveArea(0);
  Config.NextLink(Node, "RU.OLD", true);
  EXPECT_EQ(Node, 2);
  EXPECT_FALSE(Config.LinkEnd());
}

TEST_F(AreaOpsTest, RemoveAreaClearsItsLinkBitsOnly) {
  // MaxAreas 61: 7 bitmap bytes, conference 55 is the last bit of the last byte.
  tFeCfgDesc Desc = FeCfgSample();
  Desc.MaxAreas = 61;
  Desc.Areas[0].Conference = 55;
  Desc.Areas.push_back({"RU.FAR", 3, 0, false, "", "", 0, 60});  // beyond the 56 bits
  Load(Desc);
  const tLayout L(Image);
  // Makes sure the bit is set at first; otherwise finding it clear after the removal would prove
  // nothing.
  ASSERT_TRUE(LinkBit(Image, L, 2, 55));

  Config.RemoveArea(0);
  EXPECT_EQ(Config.AreaName(0), "RU.SQUISH");
  EXPECT_EQ(Config.AreaCount(), 5);
  std::string Out = Stored();
  ASSERT_EQ(Out.size(), Image.size() - 190);
  EXPECT_EQ(ImageGet16(Out, 8), 5u);
  for (int N = 0; N < 3; ++N) EXPECT_FALSE(LinkBit(Out, L, N, 55)) << "node " << N;
  // Everything but the area count, the three cleared bits and the removed record is as it was.
  std::string Expect = Image;
  Expect[8] = 5;
  // Conference 55 is byte 55 / 8 = 6, and 7 - 55 % 8 = 0 gives the lowest bit.
  for (int N = 0; N < 3; ++N) Expect[L.Bitmap(N) + 6] = static_cast<char>(Expect[L.Bitmap(N) + 6] & ~1);
  Expect.erase(L.Area(0), 190);
  EXPECT_EQ(Out, Expect);

  // An area beyond the bitmaps has no links and its removal touches no bitmap.
  int Node = -1;
  Config.NextLink(Node, "RU.FAR", true);
  EXPECT_TRUE(Config.LinkEnd());
  // Conference 60 would be byte 7 of a 7-byte bitmap, which is already the first byte of the next
  // record. Clearing it without a range check would damage a neighbour.
  Config.RemoveArea(Config.FindArea("RU.FAR"));
  std::string After = Stored();
  Expect.erase(L.Area(4), 190);
  Expect[8] = 4;
  EXPECT_EQ(After, Expect);

  // Out of range: nothing changes.
  Config.RemoveArea(-1);
  // Four areas are left, so 4 is now the first index past the end.
  Config.RemoveArea(4);
  EXPECT_EQ(Stored(), Expect);
}

TEST_F(AreaOpsTest, SetAreaPathKeepsTheBytesAfterTheTerminator) {
  tFeCfgDesc Desc = FeCfgSample();
  Desc.Seed = 99;
  // The old path is longer than the new one, so 29 of its letters, bytes 11 to 39, must survive
  // behind the new terminator.
  Desc.Areas[0].Path = std::string(40, 'O');
  Load(Desc);
  const tLayout L(Image);
  const std::size_t Field = L.Area(0) + 82;

  Config.SetAreaPath("C:\\NEW\\ABC", 0);  // 10 characters
  EXPECT_EQ(Config.AreaPath(0), "C:\\NEW\\ABC");
  std::string Out = Stored();
  EXPECT_EQ(Out.substr(Field, 10), "C:\\NEW\\ABC");
  EXPECT_EQ(Out[Field + 10], '\0');
  EXPECT_EQ(Out.substr(Field + 11), Image.substr(Field + 11));

  const std::string Full(56, 'F');
  Config.SetAreaPath(Full, 1);
  EXPECT_EQ(Config.AreaPath(1), Full);
  Config.SetAreaPath(Full + "MORE", 2);
  EXPECT_EQ(Config.AreaPath(2), Full);
  Out = Stored();
  EXPECT_EQ(Out.substr(L.Area(1) + 82, 56), Full);
  // The description starts right behind the 56 path bytes, at 82 + 56 = 138. A terminator written
  // after a full path would overwrite its first byte.
  EXPECT_EQ(Out.substr(L.Area(1) + 138, 52), Image.substr(L.Area(1) + 138, 52));

  const std::string Before = Stored();
  Config.SetAreaPath("X", 5);
  Config.SetAreaPath("X", -1);
  EXPECT_EQ(Stored(), Before);
}

TEST_F(AreaOpsTest, SetAreaStorageReplacesTheLowNibbleOnly) {
  tFeCfgDesc Desc = FeCfgSample();
  std::string Bytes = FeCfgImage(Desc);
  const tLayout L(Bytes);
  Bytes[L.Area(0) + 62] = 0x31;  // storage 1, area type 3
  // The byte after the storage byte must survive too. Both are read as one little-endian number
  // below: 0x0531 becomes 0x0537.
  Bytes[L.Area(0) + 63] = 0x05;
  LoadImage(Bytes);
  Config.SetAreaStorage(7, 0);
  EXPECT_EQ(Config.AreaStorage(0), 7);
  EXPECT_EQ(Config.AreaType(0), 3);
  std::string Out = Stored();
  EXPECT_EQ(ImageGet16(Out, L.Area(0) + 62), 0x0537u);
  // The value comes first and the index second, as in SetAreaPath; 99 is no area, so the stored
  // file stays the same.
  Config.SetAreaStorage(2, 99);
  EXPECT_EQ(Stored(), Out);
}

}  // namespace

}  // namespace torv
