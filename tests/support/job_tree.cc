// The FidoNet tree of the area job tests.
#include "support/job_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/application.h"
#include "msgbase/msg_base.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/memory_areas.h"
#include "support/scratch_dir.h"

namespace torv {

int RunInProcess(const std::string& Dir, const std::vector<std::string>& Args) {
  std::vector<std::string> Storage = Args;
  // The program's name takes the place of argv[0]. It has to go in before Argv is filled, because
  // Argv points into the strings of Storage and a later insertion could move them.
  Storage.insert(Storage.begin(), TorvBinary());
  std::vector<const char*> Argv;
  for (const std::string& S : Storage) Argv.push_back(S.c_str());
  // The current directory and the arguments belong to the whole test process, so both are put back
  // after the run; the arguments are dropped while Storage still exists.
  const std::filesystem::path OldDir = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  SetProcessArguments(static_cast<int>(Argv.size()), Argv.data());
  const int Code = RunApplication();
  SetProcessArguments(0, nullptr);
  std::filesystem::current_path(OldDir);
  return Code;
}

tRunResult RunInProcessCaptured(const std::string& Dir, const std::vector<std::string>& Args) {
  // The capture lies beside the tree, not in it: for Dir "/tmp/x" the name is "/tmp/x/../x.out",
  // so a test that looks through the tree does not meet it.
  const std::string Out = Dir + "/../" + std::filesystem::path(Dir).filename().string() + ".out";
  // Text still buffered from before the run would otherwise land in the capture.
  FlushOutput();
  const int Saved1 = dup(1), Saved2 = dup(2);
  const int Fd = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  tRunResult R;
  if (Saved1 < 0 || Saved2 < 0 || Fd < 0) {
    ADD_FAILURE() << "cannot capture the output of the run";
    return R;
  }
  dup2(Fd, 1);
  dup2(Fd, 2);
  // Descriptors 1 and 2 keep the file open. They share one file offset, so the two streams do not
  // overwrite each other.
  close(Fd);
  R.ExitCode = RunInProcess(Dir, Args);
  // This flush must come before descriptor 1 is restored, or the end of the run's output would go
  // to the test's own output and be missing from R.Output.
  FlushOutput();
  dup2(Saved1, 1);
  dup2(Saved2, 2);
  close(Saved1);
  close(Saved2);
  R.Output = ReadFileBytes(Out);
  std::filesystem::remove(Out);
  return R;
}

std::string AreaModelName(const ::testing::TestParamInfo<tAreaModel>& Info) {
  return Info.param == tAreaModel::kMemory ? "Memory" : "FastEcho";
}

void tJobTreeModelTest::SetUp() {
  tJobTreeTest::SetUp();
  InMemoryModel = GetParam() == tAreaModel::kMemory;
  // The factory is set in this process, which is why Run takes the in-process path when
  // InMemoryModel is set.
  if (InMemoryModel) SetAreaConfigFactory(&NewMemoryAreas);
}

// Keeps the factory of a kMemory test from reaching the next test in the process.
void tJobTreeModelTest::TearDown() { SetAreaConfigFactory(nullptr); }

// Fills Cfg but writes no configuration; Prepare does that, so a test can change Cfg in between.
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
  // The first number is the group's position: 0 is A, 1 is B, 3 is D. Position 2 is left out,
  // which makes C the group without defaults that RU.NODEF names.
  Groups.Groups = {{0, 3, "jam\\", {}}, {1, 2, "sq\\", {}}, {3, 0, "hudson\\", {}}};
  Cfg.Blocks = {Akas, Groups};
  // Links are given by area name, so an area renamed in Cfg.Areas must be renamed here too.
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
  PutFile(File("torv.ctl"), kJobTreeCtl + Extra);
  WriteFeCfgFile(File("fastecho.cfg"), Cfg);
  std::filesystem::remove(File("torv.dat"));
  std::filesystem::remove(File("torv.log"));
}

// The match is exact, case included. The failure does not stop the test, so the caller can receive
// -1 and must not index with it.
int tJobTreeTest::AreaIndex(std::string_view Name) const {
  for (std::size_t I = 0; I < Cfg.Areas.size(); ++I) {
    if (Cfg.Areas[I].Name == Name) return static_cast<int>(I);
  }
  ADD_FAILURE() << "no area " << Name << " in the fixture";
  return -1;
}

// A failed ASSERT leaves this helper, not the calling test. M.TearLine is not used here.
void tJobTreeTest::PutNetmail(const std::string& Spec, const tTestNetmail& M) {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Base) << "cannot open " << Spec;
  tMessage Msg;
  Msg.SetOrigAddr(CurrentEnv(), M.FromAddr);
  Msg.SetDestAddr(M.ToAddr);
  Msg.SetFromName(M.From);
  Msg.SetToName(M.To);
  Msg.SetDate({2026, 12, 22, 10, 11, 12});
  Msg.SetSubject(M.Subject);
  // Copies the attribute bits below afDeleted; that bit and later ones in M.Attr are ignored.
  for (std::size_t I = 0; I < afDeleted; ++I) Msg.AttrFlags[I] = (M.Attr & AttrBitOf(I)) != 0;
  Msg.Body.Assign(M.Body);
  // Number Count + 1 appends, and Write returns true on failure.
  ASSERT_FALSE(Base->Write(Msg, Base->Count + 1)) << "cannot write to " << Spec;
}

std::vector<tTestNetmail> tJobTreeTest::ReadAll(const std::string& Spec) {
  std::vector<tTestNetmail> All;
  for (const tMessage& M : ReadMessages(Spec)) {
    // "(none)" tells a message without a tear line from one whose tear line is empty.
    All.push_back({M.FromName.str(), M.OrigAddrText().str(), M.ToName.str(), M.DestAddrText().str(),
                   M.Subject.str(), std::string(M.Body.View()), M.Attr,
                   M.HasTearLine ? M.TearLine.str() : std::string("(none)")});
  }
  return All;
}

void tJobTreeTest::MakeBase(const std::string& Spec) {
  PutNetmail(Spec, {"Some One", "2:5020/20", "All", "2:5020/1", "mail", "Hello\r", 0, ""});
}

}  // namespace torv
