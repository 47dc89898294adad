// The FidoNet tree of the area job tests.
#include "support/job_tree.h"

#include <filesystem>
#include <memory>

#include "app/area_database.h"
#include "fecfg/fastecho_config.h"
#include "msgbase/msg_base.h"
#include "platform/file.h"

namespace {

const char* const kBaseCtl =
    "FastEchoConfig fastecho.cfg\r\n"
    "TorvDataBase ./torv.dat\r\n"
    "LogName torv.log\r\n"
    "Log Debug\r\n";

std::uint32_t Le(const std::string& B, std::size_t At, int Bytes) {
  std::uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I) V = (V << 8) | static_cast<std::uint8_t>(B[At + I]);
  return V;
}

}  // namespace

void tJobTreeTest::SetUp() {
  Cfg = tFeCfgDesc();
  Cfg.MaxAreas = 64;
  Cfg.MaxNodes = 16;
  Cfg.NetmailPath = "netmail\\";
  Cfg.SemaphoreDir = "sem\\";
  Cfg.SysopNames = {"Ivan Petrov"};
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas = {{FeAddr("2:5020/1"), "fidonet"}, {FeAddr("2:5020/1.1"), ""}};
  tFeBlockDesc Groups;
  Groups.Type = 6;
  Groups.Groups = {{0, 3, "jam\\", {}}, {1, 2, "sq\\", {}}, {3, 0, "hudson\\", {}}};
  Cfg.Blocks = {Akas, Groups};
  Cfg.Nodes = {
      {FeAddr("2:5020/10"), {"RU.JAM", "RU.SQ", "RU.MSG", "RU.PASS", "RU.NET"}, 0, "UPPASS", "Uplink One"},
      {FeAddr("2:5020/11"), {"RU.MSG"}, 0, "UP2PASS", "Uplink Two"},
      {FeAddr("2:5020/20"), {"RU.JAM", "RU.MSG", "RU.PASS"}, 0, "DOWN1", "Down One"},
      {FeAddr("2:5020/30.5"), {"RU.JAM", "RU.POINT"}, 1, "DOWN2", "Point Five"},
  };
  Cfg.Areas = {
      {"RU.JAM", 3, 0, false, "jam\\rujam", "Jam area", 0, -1},
      {"RU.SQ", 2, 1, false, "sq\\rusq", "Squish area", 0, -1},
      {"RU.MSG", 1, 0, false, "msg\\rumsg\\", "Msg area", 0, -1},
      {"RU.PASS", 7, 1, false, "pass\\dir", "Pass-through area", 0, -1},
      {"RU.NET", 3, 0, false, "jam\\runet", "Not echomail", 1, -1},
      {"RU.ODD", 5, 0, false, "odd\\dir", "Storage code 5", 0, -1},
      {"RU.NOLINK", 3, 0, false, "jam\\nolink", "No links", 0, -1},
      {"RU.POINT", 2, 1, false, "sq\\point", "Linked to a point", 0, -1},
      {"RU.NODEF", 7, 2, false, "", "Group without defaults", 0, -1},
      {"RU.HUDDEF", 7, 3, false, "", "Group with Hudson defaults", 0, -1},
  };
  std::filesystem::create_directories(File("sem"));
}

void tJobTreeTest::Prepare(const std::string& Extra) {
  WriteFileBytes(File("torv.ctl"), kBaseCtl + Extra);
  WriteFeCfgFile(File("fastecho.cfg"), Cfg);
  std::filesystem::remove(File("torv.dat"));
  std::filesystem::remove(File("torv.log"));
}

int tJobTreeTest::AreaIndex(std::string_view Name) const {
  for (std::size_t I = 0; I < Cfg.Areas.size(); ++I) {
    if (Cfg.Areas[I].Name == Name) return static_cast<int>(I);
  }
  ADD_FAILURE() << "no area " << Name << " in the fixture";
  return -1;
}

std::vector<std::string> tJobTreeTest::AreaNames() {
  tFastEchoConfig C;
  EXPECT_FALSE(C.Load(File("fastecho.cfg")));
  std::vector<std::string> Names;
  for (int I = 0; I < C.AreaCount(); ++I) Names.push_back(C.AreaName(I).str());
  return Names;
}

std::vector<std::string> tJobTreeTest::KilledTags() {
  tKilledAreaList K;
  tNotifyLists N;
  EXPECT_EQ(DecodeDatabase(ReadFileBytes(File("torv.dat")), K, N), tDatabaseRead::drOk);
  std::vector<std::string> Tags;
  for (const tKilledArea& A : K.Items()) Tags.push_back(A.Tag.str());
  return Tags;
}

tNoticeMap tJobTreeTest::Notices() {
  tKilledAreaList K;
  tNotifyLists N;
  EXPECT_EQ(DecodeDatabase(ReadFileBytes(File("torv.dat")), K, N), tDatabaseRead::drOk);
  tNoticeMap Map;
  for (const tNotifyList& L : N.Items()) {
    std::vector<std::string>& Tags = Map[L.Address.str()];
    for (const tNotifyEntry& E : L.Items()) Tags.push_back(E.Tag.str());
  }
  return Map;
}

char tJobTreeTest::LogLevel(std::string_view Text) {
  const std::string Log = ReadFileBytes(File("torv.log"));
  const std::string Tail = " TORV " + std::string(Text) + "\r\n";
  std::size_t P = Log.find(Tail);
  if (P == std::string::npos) return 0;
  std::size_t Start = Log.rfind('\n', P);
  return Log[Start == std::string::npos ? 0 : Start + 1];
}

int tJobTreeTest::LogCount(std::string_view Text) {
  const std::string Log = ReadFileBytes(File("torv.log"));
  const std::string Tail = " TORV " + std::string(Text) + "\r\n";
  int N = 0;
  for (std::size_t P = Log.find(Tail); P != std::string::npos; P = Log.find(Tail, P + 1)) ++N;
  return N;
}

void tJobTreeTest::PutNetmail(const std::string& Spec, const tTestNetmail& M) {
  std::unique_ptr<tMsgBase> Base = OpenBase(Spec, kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Base) << "cannot open " << Spec;
  tMessage Msg;
  Msg.SetOrigAddr(M.FromAddr);
  Msg.SetDestAddr(M.ToAddr);
  Msg.SetFromName(M.From);
  Msg.SetToName(M.To);
  Msg.SetDate({2026, 12, 22, 10, 11, 12});
  Msg.SetSubject(M.Subject);
  for (std::size_t I = 0; I < afDeleted; ++I) Msg.AttrFlags[I] = (M.Attr & AttrBitOf(I)) != 0;
  Msg.Body.Assign(M.Body);
  ASSERT_FALSE(Base->Write(Msg, Base->Count + 1)) << "cannot write to " << Spec;
}

std::vector<tTestNetmail> tJobTreeTest::ReadAll(const std::string& Spec) {
  std::vector<tTestNetmail> All;
  std::unique_ptr<tMsgBase> Base = OpenBase(Spec, kAccessRead + kDenyNone);
  if (!Base) {
    ADD_FAILURE() << "cannot open " << Spec;
    return All;
  }
  for (std::int32_t N = 1; N <= Base->Count; ++N) {
    if (!Base->Exists(N)) continue;
    tMessage M;
    if (Base->Read(M, N)) {
      ADD_FAILURE() << "cannot read message " << N << " of " << Spec;
      continue;
    }
    All.push_back({M.FromName.str(), M.OrigAddrText().str(), M.ToName.str(), M.DestAddrText().str(),
                   M.Subject.str(), std::string(M.Body.View()), M.Attr,
                   M.HasTearLine ? M.TearLine.str() : std::string("(none)")});
  }
  return All;
}

void tJobTreeTest::MakeBase(const std::string& Spec) {
  PutNetmail(Spec, {"Some One", "2:5020/20", "All", "2:5020/1", "mail", "Hello\r", 0, ""});
}

std::string FeCfgWithoutAreas(std::string B, const std::set<int>& Removed) {
  const std::size_t Header = 4644;
  const std::uint32_t NodeCnt = Le(B, 6, 2), AreaCnt = Le(B, 8, 2), MaxAreas = Le(B, 4634, 2);
  const std::size_t Nodes = Header + Le(B, 4640, 4), Stride = 95 + MaxAreas / 8;
  const std::size_t Areas = Nodes + NodeCnt * Stride;
  std::string Out = B.substr(0, Areas);
  for (std::uint32_t A = 0; A < AreaCnt; ++A) {
    std::string Rec = B.substr(Areas + A * 190, 190);
    if (!Removed.count(static_cast<int>(A))) {
      Out += Rec;
      continue;
    }
    std::uint32_t Conf = Le(Rec, 54, 2);
    for (std::uint32_t N = 0; N < NodeCnt && Conf / 8 < MaxAreas / 8; ++N)
      Out[Nodes + N * Stride + 95 + Conf / 8] &= static_cast<char>(~(0x80 >> (Conf % 8)));
  }
  Out += B.substr(Areas + AreaCnt * 190);
  std::uint32_t Left = AreaCnt - static_cast<std::uint32_t>(Removed.size());
  Out[8] = static_cast<char>(Left & 0xFF);
  Out[9] = static_cast<char>(Left >> 8);
  return Out;
}
