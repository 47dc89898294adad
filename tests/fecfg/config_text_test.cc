// The text of fastecho.cfg (fecfg): it builds the same file as the independent
// fixture writer of the same text, wrong lines are reported by number, a dump
// builds the file again byte for byte where the text covers it, and the byte
// ranges its first lines list are exactly the bytes a build gets wrong.
#include "fecfg/config_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "support/fecfg_builder.h"

namespace torv {

namespace {

// The fixture writer's image of Text; "" (and a failure) when it refuses it.
std::string WriterImage(const std::string& Text) {
  tFeCfgDesc Desc;
  std::string Image, Error;
  if (ParseFeCfgText(Text, &Desc, &Error) || BuildFeCfg(Desc, &Image, &Error)) ADD_FAILURE() << Error;
  return Image;
}

std::string Built(const std::string& Text) {
  std::string Image, Error;
  EXPECT_FALSE(BuildConfigImage(Text, &Image, &Error)) << Error;
  return Image;
}

std::string Dump(const std::string& Image, bool ShowPasswords = true, std::size_t MaxRanges = 1000000) {
  tFastEchoConfig Config;
  EXPECT_FALSE(Config.LoadImage(Image)) << Config.ErrorText().str();
  return DumpConfigText(Config, ShowPasswords, MaxRanges);
}

// The offsets of the "#   first-last region" lines of a dump, and the region
// named first.
std::set<std::size_t> ListedOffsets(const std::string& Text, std::string* FirstRegion = nullptr) {
  std::set<std::size_t> Offsets;
  std::size_t Pos = 0;
  while ((Pos = Text.find("\n#   ", Pos)) != std::string::npos) {
    Pos += 5;
    char* End = nullptr;
    const std::size_t First = std::strtoul(Text.c_str() + Pos, &End, 10);
    if (*End != '-') continue;
    const std::size_t Last = std::strtoul(End + 1, &End, 10);
    for (std::size_t I = First; I <= Last; ++I) Offsets.insert(I);
    if (FirstRegion && FirstRegion->empty()) {
      const std::size_t From = static_cast<std::size_t>(End - Text.c_str()) + 1;
      *FirstRegion = Text.substr(From, Text.find('\n', From) - From);
    }
  }
  return Offsets;
}

std::set<std::size_t> DifferingOffsets(const std::string& A, const std::string& B) {
  std::set<std::size_t> Offsets;
  for (std::size_t I = 0; I < std::max(A.size(), B.size()); ++I) {
    if (I >= A.size() || I >= B.size() || A[I] != B[I]) Offsets.insert(I);
  }
  return Offsets;
}

TEST(ConfigTextTest, BuildsWhatTheFixtureWriterBuilds) {
  const char* Texts[] = {
      // FeCfgSample's system.
      "maxareas 64\nmaxnodes 16\nnetmail C:\\FE\\NETMAIL\\\nsemaphore C:\\FE\\SEM\n"
      "sysop 0 \"Ivan Petrov\"\nsysop 1 \"Second Sysop\"\n"
      "aka 2:5020/1 domain=fidonet\naka 2:5020/1.1\n"
      "group A storage=jam path=C:\\FE\\JAM\\ nodes=0,1\ngroup B storage=squish path=C:\\FE\\SQ\\ nodes=2\n"
      "node 2:5020/10 aka=0 password=UPLINK name=\"Uplink Sysop\" links=RU.TEST,RU.SQUISH,RU.PASSIVE\n"
      "node 2:5020/20 password=DOWN1 name=\"Down One\" links=RU.TEST,RU.MSG\n"
      "node 2:5020/30.5 aka=1 password=DOWN2 name=\"Point Five\" links=ru.test,RU.OLD\n"
      "area RU.TEST storage=jam group=A path=C:\\FE\\JAM\\RUTEST desc=\"Test area\"\n"
      "area RU.SQUISH storage=squish group=B path=C:\\FE\\SQ\\RUSQ desc=\"Squish area\"\n"
      "area RU.MSG storage=msg group=a path=C:\\FE\\MSG\\RUMSG\\ desc=\"Msg area\"\n"
      "area RU.PASSIVE storage=3 group=A passive path=C:\\FE\\JAM\\PASSIVE desc=\"Passive area\"\n"
      "area RU.OLD storage=passthrough group=1 passive desc=\"Pass-through area\"\n",
      // Blocks in the order of their lines, sizes, fills, odd fields, comments.
      "# comment\r\nblock 0 size=3\naka 1:2/3\nblock 7 hex=00FF\naka 1:2/4\naka 1:2/5\n"
      "block 300 size=65536 fill=0x31 blocksize=5\ngroup 9 storage=15 nodes=255\ntrailing hex=0102\n"
      "revision 5\nrecordsizes off\nmaxareas 1001\narea \"WITH BLANK\" groupnum=200 type=0xF conf=999 path=\"\"\n"
      "area second conf=3\nnode 0:0/0 aka=255 links=\"with blank,SECOND\"\naka 1:2/6\n",
  };
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Built(Text), WriterImage(Text));
  }
}

TEST(ConfigTextTest, WrongLinesAreReportedByNumber) {
  const std::string Long57(57, 'p');
  std::vector<std::pair<std::string, const char*>> Cases = {
      {"maxareas 70000", "line 1: bad number"},
      {"\nnode 2:5020", "line 2: bad address"},
      {"node 2:5020/1.2.3", "line 1: bad address"},
      {"area X storage=ntfs", "line 1: bad storage"},
      {"area X group=AB", "line 1: bad group"},
      {"area X colour=red", "line 1: unknown option colour"},
      {"frobnicate 1", "line 1: unknown statement"},
      {"block 1 hex=abc", "line 1: bad hex"},
      {"block 1 size=999999999", "line 1: bad size"},
      {"sysop 11 Name", "line 1: sysop entry"},
      {"sysop 0", "line 1: too few words"},
      {"seed 7", "line 1: seed"},
      {"recordsizes maybe", "line 1: recordsizes"},
      {"area X path=" + Long57, "line 1: area path \"pp"},
      {"sysop 2 " + std::string(36, 'n'), "line 1: sysop name"},
      {"aka 1:2/3 domain=" + std::string(29, 'd'), "line 1: domain"},
      {"node 1:2/3 password=TENLETTERS", "line 1: password"},
      {std::string("node 1:2/3 name=\"Up\0k\"", 22), "line 1: sysop name holds a NUL byte"},
      {"area A\n\nnode 1:2/3 links=A,NOWHERE", "line 3: link to unknown area NOWHERE"},
      {"maxareas 8\narea A\narea B conf=8\nnode 1:2/3 links=A,B", "line 4: link to B is beyond the node bitmap"},
      {"maxnodes 8\ngroup A nodes=8", "line 2: group node 8 is beyond the group bitmap"},
  };
  std::string Huge;  // 64 blocks of 16 MiB: refused at the one that passes 1 GiB, before it is made
  for (int I = 0; I < 64; ++I) Huge += "block 1 size=16777216\n";
  Cases.push_back({Huge, "line 64: the file would be larger than any fastecho.cfg"});
  for (const auto& [Text, Message] : Cases) {
    SCOPED_TRACE(Text);
    std::string Image, Error;
    EXPECT_TRUE(BuildConfigImage(Text, &Image, &Error));
    EXPECT_EQ(Error.rfind(Message, 0), 0u) << Error;
  }
}

TEST(ConfigTextTest, DumpBuildsTheFileAgainWhereTheTextCoversIt) {
  tFeCfgDesc D = FeCfgSample();
  D.MaxAreas = 1001;
  D.RecordSizes = false;
  tFeBlockDesc Odd;  // a group-default block whose group no letter names: kept as bytes
  Odd.Type = 6;
  Odd.Groups = {{40, 3, "X", {1}}};
  tFeBlockDesc MoreAkas = D.Blocks[0];  // a neighbour of the same type
  tFeBlockDesc NoAkas;
  NoAkas.Type = 7;
  D.Blocks = {D.Blocks[0], MoreAkas, D.Blocks[1], Odd, NoAkas, D.Blocks[0]};
  D.Areas.push_back({"MY AREA", 5, 40, false, "C:\\My Bases\\x", "", 1, 700});
  D.Areas.push_back({"RU.LAST", 0, 34, true, "", "last, with a comma", 3, 2});
  D.Nodes[0].Links.push_back("my area");
  D.Nodes[1].Links.push_back("RU.LAST");
  D.Trailing = "tail";
  const std::string Image = FeCfgImage(D);
  const std::string Text = Dump(Image);
  EXPECT_NE(Text.find("\n# A build of this text gives the file byte for byte.\n"), std::string::npos) << Text;
  EXPECT_EQ(Built(Text), Image);
  EXPECT_EQ(WriterImage(Text), Image);  // the fixture writer reads the same text
  // Masked passwords are said to be masked.
  const std::string Masked = Dump(Image, false);
  EXPECT_NE(Masked.find("password=********"), std::string::npos);
  EXPECT_NE(Masked.find("only a dump with --show-passwords builds them again"), std::string::npos);
  for (const char* Password : {"UPLINK", "DOWN1", "DOWN2"}) EXPECT_EQ(Masked.find(Password), std::string::npos);
}

TEST(ConfigTextTest, DumpListsExactlyTheBytesItLeavesOut) {
  const std::string Clean = FeCfgImage(FeCfgSample());
  struct tCase {
    const char* Name;
    std::function<std::string()> Image;
    const char* Region;  // the region the first range lies in
  };
  const tCase Cases[] = {
      {"noise in every unused byte, every kind of block", [] { return FeCfgImage(FeCfgEveryBlock()); }, "header"},
      {"a header byte no statement names",
       [&] {
         std::string I = Clean;
         I[100] = 'x';
         return I;
       },
       "header"},
      {"a double quote in a description",
       [] {
         tFeCfgDesc D = FeCfgSample();
         D.Areas[1].Desc = "say \"hi\"";
         return FeCfgImage(D);
       },
       "area 1 (RU.SQUISH)"},
      {"a link to the second of two areas with one name",
       [] {
         tFeCfgDesc D = FeCfgSample();
         D.Areas.push_back({"ru.test", 3, 0, false, "", "", 0, 9});
         std::string I = FeCfgImage(D);
         // Node 0's bit of conference 9 (bitmaps follow the 95-byte records).
         const std::size_t Node0 = 4644 + ImageGet32(I, 4640);
         I[Node0 + 95 + 1] = static_cast<char>(I[Node0 + 95 + 1] | 0x40);
         return I;
       },
       "node 0 (2:5020/10)"},
      {"the high nibble of a group's storage",
       [&] {
         std::string I = Clean;
         I[4644 + 6 + 42 * 2 + 6 + 78] = static_cast<char>(0x33);  // group A's template flags
         return I;
       },
       "extension block 1 (type 6)"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Image = C.Image();
    const std::string Text = Dump(Image);
    std::string Region;
    const std::set<std::size_t> Listed = ListedOffsets(Text, &Region);
    EXPECT_NE(Text.find("\n# Left out: a build of this text differs from the file in " +
                        std::to_string(Listed.size()) + " bytes"),
              std::string::npos)
        << Text.substr(0, 400);
    EXPECT_EQ(Listed, DifferingOffsets(Image, Built(Text)));
    EXPECT_EQ(Region, C.Region);
  }
  // Past MaxRanges the list says how many more there are.
  const std::string Short = Dump(FeCfgImage(FeCfgEveryBlock()), true, 3);
  EXPECT_NE(Short.find("\n#   ... and "), std::string::npos);
}

}  // namespace

}  // namespace torv
