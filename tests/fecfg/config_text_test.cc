// The text of fastecho.cfg (fecfg): it builds the same file as the independent
// fixture writer of the same system described in C++, wrong lines are reported by number, the dump
// of any file that loads builds that file again byte for byte (random files of a
// fixed seed), an edit of one field changes that field's bytes alone, masked
// passwords come from the file replaced, and the header counts FastEcho's AKAs
// and group defaults.
#include "fecfg/config_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "support/fecfg_builder.h"

namespace torv {

namespace {

// Extension blocks of a fixture description.
tFeBlockDesc AkaBlock(std::vector<const char*> Addrs) {
  tFeBlockDesc B;
  B.Type = 7;
  for (const char* A : Addrs) B.Akas.push_back({FeAddr(A), ""});
  return B;
}
tFeBlockDesc GroupBlock(std::vector<tFeGroupDesc> Groups) {
  tFeBlockDesc B;
  B.Type = 6;
  B.Groups = std::move(Groups);
  return B;
}
tFeBlockDesc RawBlock(std::uint16_t Type, std::string Bytes, std::int64_t Size = -1) {
  tFeBlockDesc B;
  B.Type = Type;
  B.Raw = std::move(Bytes);
  B.Size = Size;
  return B;
}

std::string Built(const std::string& Text, const tFastEchoConfig* Over = nullptr) {
  tPasswordSource Passwords;
  Passwords.Config = Over;
  Passwords.Name = "fastecho.cfg";
  std::string Image, Error;
  EXPECT_FALSE(BuildConfigImage(Text, &Image, &Error, Passwords)) << Error;
  return Image;
}

std::string Dump(const std::string& Image, bool ShowPasswords = true) {
  tFastEchoConfig Config;
  EXPECT_FALSE(Config.LoadImage(Image)) << Config.ErrorText().str();
  return DumpConfigText(Config, ShowPasswords);
}

std::set<std::size_t> DifferingOffsets(const std::string& A, const std::string& B) {
  std::set<std::size_t> Offsets;
  for (std::size_t I = 0; I < std::max(A.size(), B.size()); ++I) {
    if (I >= A.size() || I >= B.size() || A[I] != B[I]) Offsets.insert(I);
  }
  return Offsets;
}

// The fixture writer takes its descriptions from C++ and shares no code with
// the text: the same system written both ways gives the same bytes.
TEST(ConfigTextTest, BuildsWhatTheFixtureWriterBuilds) {
  tFeCfgDesc Odd;
  Odd.Revision = 5;
  Odd.RecordSizes = false;
  Odd.MaxAreas = 1001;
  Odd.Blocks = {RawBlock(0, std::string(3, '\0')),
                AkaBlock({"1:2/3"}),
                RawBlock(7, std::string("\x00\xff", 2)),
                AkaBlock({"1:2/4", "1:2/5"}),
                RawBlock(300, std::string(65536, '\x31'), 5),
                GroupBlock({{34, 15, "", {255}}}),
                AkaBlock({"1:2/6"})};
  Odd.Areas = {{"WITH BLANK", 3, 200, false, "", "", 15, 999}, {"second", 3, 0, false, "", "", 0, 3}};
  Odd.Nodes = {{FeAddr("0:0/0"), {"with blank", "SECOND"}, 255, "", ""}};
  Odd.Trailing = "\x01\x02";
  const std::pair<const char*, tFeCfgDesc> Cases[] = {
      {"# the system of FeCfgSample\r\n"
       "maxareas 64\nmaxnodes 16\nnetmail C:\\FE\\NETMAIL\\\nsemaphore C:\\FE\\SEM\n"
       "sysop 0 \"Ivan Petrov\"\nsysop 1 \"Second Sysop\"\n\n"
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
       FeCfgSample()},
      // Blocks in the order of their lines, sizes, fills, odd fields, comments.
      {"# comment\r\nblock 0 size=3\naka 1:2/3\nblock 7 hex=00FF\naka 1:2/4\naka 1:2/5\n"
       "block 300 size=65536 fill=0x31 blocksize=5\ngroup 9 storage=15 nodes=255\ntrailing hex=0102\n"
       "revision 5\nrecordsizes off\nmaxareas 1001\narea \"WITH BLANK\" groupnum=200 type=0xF conf=999 path=\"\"\n"
       "area second conf=3\nnode 0:0/0 aka=255 links=\"with blank,SECOND\"\naka 1:2/6\n",
       Odd},
  };
  for (const auto& [Text, Desc] : Cases) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Built(Text), FeCfgImage(Desc));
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
      {"akacount 256", "line 1: bad count"},
      {"area X\n  raw 188 000000", "line 2: raw bytes 188-190 run past the end of the area record (190 bytes)"},
      {"maxareas 16\nnode 1:2/3\n  raw 96 0102", "line 3: raw bytes 96-97 run past the end of the node record (97 bytes)"},
      {"raw 4643 0000", "line 1: raw bytes 4643-4644 run past the end of the header"},
      {"aka 1:2/3\nraw 0 zz", "line 2: bad hex bytes"},
      {"block 9 size=128\nraw 0 00", "line 2: raw goes after the header, aka, group, node or area line"},
      {"area hex:4g", "line 1: bad hex bytes"},
      {"sysop 0 hex:" + std::string(74, '6'), "line 1: sysop name"},
      {"node 1:2/3 password=********", "line 1: node 1:2/3 has its password masked (********) and there is no file"},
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
  // Masked passwords are said to be masked, and come back from the file dumped.
  const std::string Masked = Dump(Image, false);
  EXPECT_NE(Masked.find("password=********"), std::string::npos);
  EXPECT_NE(Masked.find("a build takes each from the node with the same\n# address in the file it replaces"),
            std::string::npos);
  EXPECT_NE(Masked.find("\n# A build of this text over the file it was dumped from gives the file byte for byte.\n"),
            std::string::npos);
  for (const char* Password : {"UPLINK", "DOWN1", "DOWN2"}) EXPECT_EQ(Masked.find(Password), std::string::npos);
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.LoadImage(Image));
  EXPECT_EQ(Built(Masked, &Config), Image);
}

// What a dump once left out (and listed by offset) it now carries: every case
// builds the file back byte for byte, with the line that carries it.
TEST(ConfigTextTest, DumpCarriesWhatNoStatementNames) {
  const std::string Clean = FeCfgImage(FeCfgSample());
  const std::size_t Nodes = 4644 + ImageGet32(Clean, 4640);
  struct tCase {
    const char* Name;
    std::function<std::string()> Image;
    std::string Carried;  // in the dump
  };
  const tCase Cases[] = {
      {"noise in every unused byte, every kind of block", [] { return FeCfgImage(FeCfgEveryBlock()); },
       "\n# The header's bytes no statement names:\n  raw 2 "},
      {"a header byte no statement names",
       [&] {
         std::string I = Clean;
         I[100] = 'x';
         return I;
       },
       "\n  raw 100 78\naka 2:5020/1 domain=fidonet\n"},
      {"a double quote in a description",
       [] {
         tFeCfgDesc D = FeCfgSample();
         D.Areas[1].Desc = "say \"hi\"";
         return FeCfgImage(D);
       },
       " desc=hex:7361792022686922\n"},
      {"a name that begins hex:, a line break in a path",
       [] {
         tFeCfgDesc D = FeCfgSample();
         D.Areas[2].Name = "hex:RU";
         D.Areas[2].Path = "C:\\A\nB";
         D.Nodes[1].Links = {"hex:RU"};
         return FeCfgImage(D);
       },
       "\narea hex:6865783a5255 storage=msg group=A path=hex:433a5c410a42 "},
      {"a link to the second of two areas with one name",
       [&] {
         tFeCfgDesc D = FeCfgSample();
         D.Areas.push_back({"ru.test", 3, 0, false, "", "", 0, 9});
         std::string I = FeCfgImage(D);
         I[Nodes + 95 + 1] = static_cast<char>(I[Nodes + 95 + 1] | 0x40);  // node 0, conference 9
         return I;
       },
       "\nnode 2:5020/10 password=UPLINK name=\"Uplink Sysop\" links=RU.TEST,RU.SQUISH,RU.PASSIVE\n  raw 96 40\n"},
      {"the high nibble of a group's storage",
       [&] {
         std::string I = Clean;
         I[4644 + 6 + 42 * 2 + 6 + 78] = static_cast<char>(0x33);  // group A's template flags
         return I;
       },
       "\ngroup A storage=jam path=C:\\FE\\JAM\\ nodes=0,1\n  raw 78 33\n"},
      {"a sysop name filling its 36 bytes",
       [&] {
         std::string I = Clean;
         I.replace(3256 + 40 * 2, 36, std::string(36, 'n'));
         return I;
       },
       [] {
         std::string H;
         for (int I = 0; I < 36; ++I) H += "6e";
         return "\nsysop 2 hex:" + H + "\n";
       }()},
      {"a password that is the mask",
       [] {
         tFeCfgDesc D = FeCfgSample();
         D.Nodes[2].Password = "********";
         return FeCfgImage(D);
       },
       " password=hex:2a2a2a2a2a2a2a2a "},
      {"one record size recorded, two not",
       [&] {
         std::string I = Clean;
         ImagePut16(I, 4630, 0);
         ImagePut16(I, 4632, 0);
         return I;
       },
       "\nrecordsizes off\n"},
      {"AKA and group-default counts that are not the records'",
       [&] {
         std::string I = Clean;
         I[3250] = 0;
         I[3231] = 7;
         return I;
       },
       "\nakacount 0\n"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Image = C.Image();
    const std::string Text = Dump(Image);
    EXPECT_NE(Text.find("\n# A build of this text gives the file byte for byte.\n"), std::string::npos)
        << Text.substr(0, 600);
    EXPECT_NE(Text.find(C.Carried), std::string::npos) << Text;
    EXPECT_TRUE(DifferingOffsets(Image, Built(Text)).empty());
  }
}

// Random files of a fixed seed: random layouts (bitmap widths that are no
// multiple of 8, every block type, empty and neighbouring blocks, names that no
// word holds as they are, duplicate names and addresses), noise in every byte
// no field sets, then random bytes changed anywhere. Every one that loads gives
// a dump that builds it byte for byte, passwords shown or masked.
TEST(ConfigTextTest, EveryFileThatLoadsComesBackByteForByte) {
  std::mt19937 Rng(20261224);
  auto Below = [&Rng](std::size_t N) { return N == 0 ? 0 : static_cast<std::size_t>(Rng() % N); };
  auto Chance = [&](int Percent) { return static_cast<int>(Below(100)) < Percent; };
  const std::string Awkward[] = {"\"", "\n", "hex:", " ", "\t", ",", "=", "#", "\r", "\xFF", "********", "a"};
  auto Text = [&](std::size_t Max) {
    std::string T;
    const std::size_t Len = Below(Max + 1);
    while (T.size() < Len) {
      if (Chance(20)) {
        T += Awkward[Below(std::size(Awkward))];
      } else {
        T.push_back(static_cast<char>(1 + Below(255)));
      }
    }
    return T.substr(0, Max);
  };
  const std::uint16_t Types[] = {0, 1, 6, 7, 8, 9, 10, 11, 12, 4106, 4107, 300, 65535};
  int Loaded = 0;
  for (int Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    tFeCfgDesc D;
    D.Seed = static_cast<std::uint32_t>(Rng() | 1);
    D.MaxAreas = static_cast<std::uint16_t>(Below(90));
    D.MaxNodes = static_cast<std::uint16_t>(Below(40));
    D.RecordSizes = Chance(70);
    D.NetmailPath = Text(56);
    D.SemaphoreDir = Text(56);
    for (int I = 0; I < 11; ++I) D.SysopNames.push_back(Chance(50) ? Text(35) : "");
    for (std::size_t B = Below(7); B > 0; --B) {
      tFeBlockDesc Block;
      Block.Type = Types[Below(std::size(Types))];
      if (Block.Type == 7) {
        for (std::size_t A = Below(4); A > 0; --A)
          Block.Akas.push_back(
              {{static_cast<std::uint16_t>(Below(3)), 5020, static_cast<std::uint16_t>(Below(5)), 0}, Text(28)});
      } else if (Block.Type == 6) {
        for (std::size_t G = Below(3); G > 0; --G) {
          tFeGroupDesc Group{static_cast<int>(Below(Chance(80) ? 35 : 256)), static_cast<int>(Below(16)), Text(56), {}};
          for (std::size_t N = Below(4); N > 0 && D.MaxNodes >= 8; --N)
            Group.Nodes.push_back(static_cast<int>(Below(D.MaxNodes / 8 * 8)));
          Block.Groups.push_back(Group);
        }
      } else {
        const std::size_t Unit = fastecho::ExtRecordSize(Block.Type);
        const std::size_t Bytes = Unit == 0 ? Below(300) : Unit * Below(3);
        for (std::size_t I = 0; I < Bytes; ++I) Block.Raw.push_back(static_cast<char>(Rng()));
      }
      D.Blocks.push_back(Block);
    }
    const std::string Names[] = {"RU.TEST", "ru.test", "A,B", "SAY \"HI\"", "", "hex:41", "WITH BLANK", "X"};
    for (std::size_t A = Below(10); A > 0; --A) {
      tFeAreaDesc Area;
      Area.Name = Chance(60) ? Names[Below(std::size(Names))] : Text(52);
      Area.Storage = static_cast<int>(Below(16));
      Area.Group = static_cast<int>(Below(256));
      Area.Passive = Chance(30);
      Area.Path = Text(56);
      Area.Desc = Text(52);
      Area.Type = static_cast<int>(Below(16));
      Area.Conference = Chance(50) ? -1 : static_cast<int>(Below(Chance(90) ? D.MaxAreas + 1u : 65536u));
      D.Areas.push_back(Area);
    }
    for (std::size_t N = Below(7); N > 0; --N) {
      tFeNodeDesc Node;
      Node.Addr = {2, 5020, static_cast<std::uint16_t>(Below(4)), static_cast<std::uint16_t>(Below(2))};
      Node.Aka = static_cast<int>(Below(256));
      Node.Password = Text(9);
      Node.Sysop = Text(36);
      for (std::size_t I = 0; I < D.Areas.size(); ++I) {
        const int C = D.Areas[I].Conference >= 0 ? D.Areas[I].Conference : static_cast<int>(I);
        // The writer links by name: the first area of a name counts.
        if (Chance(40) && C < D.MaxAreas / 8 * 8) Node.Links.push_back(D.Areas[I].Name);
      }
      D.Nodes.push_back(Node);
    }
    for (std::size_t I = Below(20); I > 0; --I) D.Trailing.push_back(static_cast<char>(Rng()));
    std::string Image, Error;
    if (BuildFeCfg(D, &Image, &Error)) continue;  // a link the writer cannot make
    for (std::size_t Changes = Below(8); Changes > 0; --Changes) Image[Below(Image.size())] = static_cast<char>(Rng());
    tFastEchoConfig Config;
    if (Config.LoadImage(Image)) continue;
    ++Loaded;
    const std::string Shown = DumpConfigText(Config, true);
    EXPECT_TRUE(Built(Shown) == Image) << Shown;
    const std::string Masked = DumpConfigText(Config, false);
    EXPECT_TRUE(Built(Masked, &Config) == Image) << Masked;
  }
  EXPECT_GT(Loaded, 150) << Loaded;  // the generator makes mostly files that load
}

// An edit of one field in the text changes that field's bytes and no other,
// also in a file whose every unnamed byte is noise.
TEST(ConfigTextTest, AnEditChangesThatFieldAlone) {
  const tFeCfgDesc D = FeCfgEveryBlock();
  std::string Image = FeCfgImage(D);
  const std::size_t Ext = 4644, Nodes = Ext + ImageGet32(Image, 4640), NodeSize = 95 + 64 / 8;
  Image[Nodes + NodeSize + 95] |= 0x02;  // node 1 linked to conference 6, which no area has
  const std::string Text = Dump(Image);
  const std::size_t Areas = Nodes + 3 * NodeSize;
  // The group block is the fourth: blocks of 10, 144 and 72 bytes come first.
  const std::size_t GroupA = Ext + 6 + 10 + 6 + 144 + 6 + 72 + 6;
  const std::size_t Akas = GroupA + 2 * (206 + 2) + 6 + 6;
  struct tCase {
    const char* Name;
    std::string From, To;         // replaced once in the text
    std::size_t FieldAt, Width;   // the field's bytes
  };
  const tCase Cases[] = {
      {"an area's description", "desc=\"Squish area\"", "desc=\"Echo of squish\"", Areas + 190 + 138, 52},
      {"an area's shorter path", "path=C:\\FE\\JAM\\RUTEST", "path=C:\\X", Areas + 82, 56},
      {"an area's storage", "area RU.MSG storage=msg", "area RU.MSG storage=squish", Areas + 2 * 190 + 62, 1},
      {"a passive flag cleared", "storage=jam group=A passive path=C:\\FE\\JAM\\PASSIVE",
       "storage=jam group=A path=C:\\FE\\JAM\\PASSIVE", Areas + 3 * 190 + 64, 1},
      {"a node's sysop name", "name=\"Down One\"", "name=\"Someone Else\"", Nodes + NodeSize + 59, 36},
      {"a link dropped", "links=RU.TEST,RU.MSG", "links=RU.MSG", Nodes + NodeSize + 95, 1},
      {"a password", "password=DOWN2", "password=NEW", Nodes + 2 * NodeSize + 36, 9},
      {"a group's storage", "group B storage=squish", "group B storage=msg", GroupA + 208 + 16 + 62, 1},
      {"an AKA's domain", "aka 2:5020/1 domain=fidonet", "aka 2:5020/1 domain=fido", Akas + 8, 28},
      {"the netmail folder", "netmail C:\\FE\\NETMAIL\\", "netmail D:\\MAIL", 12, 56},
      {"a sysop name", "sysop 1 \"Second Sysop\"", "sysop 1 \"Other\"", 3256 + 40, 36},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Edited = Text;
    const std::size_t At = Edited.find(C.From);
    ASSERT_NE(At, std::string::npos) << Text;
    Edited.replace(At, C.From.size(), C.To);
    const std::set<std::size_t> Changed = DifferingOffsets(Image, Built(Edited));
    ASSERT_FALSE(Changed.empty());
    EXPECT_GE(*Changed.begin(), C.FieldAt);
    EXPECT_LT(*Changed.rbegin(), C.FieldAt + C.Width);
  }
}

// A masked password is the password field of the node of that address in the
// file replaced, all nine bytes of it; without one it is refused, naming the node.
TEST(ConfigTextTest, MaskedPasswordsComeFromTheFileReplaced) {
  tFeCfgDesc D = FeCfgSample();
  D.Seed = 77;  // bytes after each password's NUL are noise: a masked dump shows none of them
  D.Nodes.push_back({FeAddr("2:5020/20"), {}, 0, "TWIN", "Same address"});
  const std::string Image = FeCfgImage(D);
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.LoadImage(Image));
  const std::string Masked = DumpConfigText(Config, false);
  // No raw line below a node line touches bytes 36-44, the password field.
  bool InNode = false;
  int RawInNodes = 0;
  for (std::size_t Pos = 0; Pos < Masked.size();) {
    const std::size_t Eol = Masked.find('\n', Pos);
    const std::string Line = Masked.substr(Pos, Eol - Pos);
    Pos = Eol + 1;
    if (Line.rfind("  raw ", 0) != 0) {
      InNode = Line.rfind("node ", 0) == 0;
      continue;
    }
    if (!InNode) continue;
    ++RawInNodes;
    const std::size_t Off = std::stoul(Line.substr(6));
    const std::size_t Len = (Line.size() - Line.find(' ', 6) - 1) / 2;
    EXPECT_TRUE(Off + Len <= 36 || Off >= 45) << Line;
  }
  EXPECT_GT(RawInNodes, 0);
  // Edited and built over the file: the passwords stay, the twins each keep theirs.
  std::string Edited = Masked;
  Edited.replace(Edited.find("name=\"Down One\""), 15, "name=\"Down Two\"");
  const std::string Rebuilt = Built(Edited, &Config);
  tFastEchoConfig Again;
  ASSERT_FALSE(Again.LoadImage(Rebuilt));
  EXPECT_EQ(Again.NodeName(1).str(), "Down Two");
  for (int N = 0; N < 4; ++N) EXPECT_EQ(Again.NodeAfixPassword(N).str(), Config.NodeAfixPassword(N).str()) << N;
  // A node the file lacks, a third node of an address it has twice, no file at all.
  const std::pair<std::string, std::string> Refused[] = {
      {"node 2:5020/99 password=********\n",
       "line 1: node 2:5020/99 has its password masked (********) and fastecho.cfg has no node 2:5020/99 to take it "
       "from; write the password, or dump with --show-passwords"},
      {"node 2:5020/20\nnode 2:5020/20\nnode 2:5020/20 password=********\n",
       "line 3: node 2:5020/20 has its password masked (********) and fastecho.cfg has only 2 node 2:5020/20 to take "
       "it from"},
  };
  for (const auto& [Text, Message] : Refused) {
    SCOPED_TRACE(Text);
    tPasswordSource Passwords;
    Passwords.Config = &Config;
    Passwords.Name = "fastecho.cfg";
    std::string Out, Error;
    EXPECT_TRUE(BuildConfigImage(Text, &Out, &Error, Passwords));
    EXPECT_EQ(Error.rfind(Message, 0), 0u) << Error;
  }
  std::string Out, Error;
  EXPECT_TRUE(BuildConfigImage(Masked, &Out, &Error));
  EXPECT_NE(Error.find("node 2:5020/10 has its password masked"), std::string::npos) << Error;
}

// FastEcho 1.46 counts its AKAs (byte 3250) and group defaults (byte 3231);
// husky's reader takes that many group-default records from a type-6 block.
// Both writers count the records of the blocks; akacount and groupcount (the
// fixture writer's AkaCount and GroupCount) say otherwise.
TEST(ConfigTextTest, TheHeaderCountsTheAkasAndGroupDefaults) {
  const tFeGroupDesc A{0, 3, "", {}}, B{1, 3, "", {}}, C{2, 3, "", {}};
  tFeCfgDesc Plain, Between, RawOnly, Stated, None;
  Plain.Blocks = {AkaBlock({"1:2/3", "1:2/4"}), GroupBlock({A, B, C})};
  Between.MaxNodes = 16;
  Between.Blocks = {AkaBlock({"1:2/3"}), RawBlock(9, std::string(128, '\0')), AkaBlock({"1:2/4"}),
                    RawBlock(6, std::string(416, '\0')), GroupBlock({A})};
  RawOnly.Blocks = {RawBlock(7, std::string(84, '\0')), RawBlock(7, std::string("\x00\xff", 2))};
  Stated.Blocks = {AkaBlock({"1:2/3"}), GroupBlock({A})};
  Stated.AkaCount = 9;
  Stated.GroupCount = 0;
  const struct {
    const char* Text;
    const tFeCfgDesc& Desc;
    int Akas, Groups;
  } Cases[] = {
      {"aka 1:2/3\naka 1:2/4\ngroup A\ngroup B\ngroup C\n", Plain, 2, 3},
      {"maxnodes 16\naka 1:2/3\nblock 9 size=128\naka 1:2/4\nblock 6 size=416\ngroup A\n", Between, 2, 3},
      {"block 7 size=84\nblock 7 hex=00ff\n", RawOnly, 2, 0},
      {"aka 1:2/3\nakacount 9\ngroup A\ngroupcount 0\n", Stated, 9, 0},
      {"", None, 0, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const std::string Image = Built(Case.Text);
    EXPECT_EQ(Image, FeCfgImage(Case.Desc));
    EXPECT_EQ(static_cast<std::uint8_t>(Image[3250]), Case.Akas);
    EXPECT_EQ(static_cast<std::uint8_t>(Image[3231]), Case.Groups);
  }
  // The fixtures of the other tests are such files too.
  const std::string Sample = FeCfgImage(FeCfgSample());
  EXPECT_EQ(Sample[3250], 2);
  EXPECT_EQ(Sample[3231], 2);
}

}  // namespace

}  // namespace torv
