// Installing and packaging as the README says: cmake --install under a prefix
// of one's choice, and cpack's Debian package, which lintian finds clean and
// dpkg installs into a scratch root and removes again. In both places the
// files land where they should, and the installed torv runs its jobs on a
// FidoNet tree with the control file and templates it was installed with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/fecfg_builder.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

constexpr const char* kDpkg = "/usr/bin/dpkg";
constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
constexpr const char* kLintian = "/usr/bin/lintian";

// The files an installation holds, relative to its prefix.
const char* const kInstalled[] = {
    "bin/torv",
    "bin/fecfg",
    "share/man/man1/torv.1",
    "share/man/man1/fecfg.1",
    "share/man/man5/torv.ctl.5",
    "share/doc/torvane/examples/torv.ctl",
    "share/doc/torvane/examples/templates/notify.tpl",
    "share/doc/torvane/examples/templates/notifyarea.tpl",
    "share/doc/torvane/examples/templates/rules.txt",
};

// The files of the Debian package, relative to the root it is installed in.
const char* const kPackaged[] = {
    "usr/bin/torv",
    "usr/bin/fecfg",
    "usr/share/man/man1/torv.1.gz",
    "usr/share/man/man1/fecfg.1.gz",
    "usr/share/man/man5/torv.ctl.5.gz",
    "usr/share/doc/torvane/copyright",
    "usr/share/doc/torvane/changelog.gz",
    "usr/share/doc/torvane/examples/torv.ctl",
    "usr/share/doc/torvane/examples/templates/notify.tpl",
    "usr/share/doc/torvane/examples/templates/notifyarea.tpl",
    "usr/share/doc/torvane/examples/templates/rules.txt",
    "usr/share/doc/torvane/examples/torv.service",
    "usr/share/doc/torvane/examples/torv.timer",
    "usr/share/doc/torvane/examples/torv.cron",
    "etc/torv/torv.ctl",
    "etc/torv/notify.tpl",
    "etc/torv/notifyarea.tpl",
    "etc/torv/rules.txt",
    "etc/logrotate.d/torvane",
};

// The lines of rules.txt that notify.tpl inserts.
constexpr const char* kRulesText = "New areas are announced in TORV.INFO;";

std::string Trimmed(std::string S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == ' ')) S.pop_back();
  return S;
}

std::string SourceDir() {
  const char* Src = std::getenv("TORV_SOURCE_DIR");
  return Src != nullptr ? Src : ".";
}

// Text with every From replaced by To, in order.
std::string Replaced(std::string Text, const std::vector<std::pair<std::string, std::string>>& Subst) {
  for (const auto& [From, To] : Subst) {
    for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size())) {
      Text.replace(At, From.size(), To);
    }
  }
  return Text;
}

// The installed torv with no arguments: banner and usage, exit code 1.
void CheckRunsBare(const std::string& Torv, const std::string& WorkDir) {
  tRunResult R = RunProgram(Torv, {}, WorkDir);
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_NE(R.Output.find("Torvane v0.7\r\n"), std::string::npos) << R.Output;
  EXPECT_NE(R.Output.find("usage: torv.exe [/scan] [/killpassive] [/rename]\r\n"), std::string::npos) << R.Output;
}

void CheckFiles(const std::string& Root, const char* const* Begin, const char* const* End) {
  for (const char* const* F = Begin; F != End; ++F) {
    const std::string Path = Root + "/" + *F;
    EXPECT_TRUE(std::filesystem::is_regular_file(Path)) << Path;
  }
}

void CheckTree(const std::string& Prefix) {
  CheckFiles(Prefix, std::begin(kInstalled), std::end(kInstalled));
  // The pages and examples are the ones of the source tree.
  EXPECT_EQ(GetFile(Prefix + "/share/man/man5/torv.ctl.5"), GetFile(SourceDir() + "/doc/torv.ctl.5"));
  EXPECT_EQ(GetFile(Prefix + "/share/doc/torvane/examples/torv.ctl"), GetFile(SourceDir() + "/examples/torv.ctl"));
}

// A FidoNet tree in Tree: fastecho.cfg with host paths, the netmail and
// semaphore folders; two passive areas; in the netmail an AreaFix reply of
// uplink 2:5020/1 that names RU.TEST, which is linked to 2:5020/10, 2:5020/20
// and 2:5020/30.5, none of them an uplink of the control files used here.
void MakeFidoTree(const std::string& Tree) {
  tFeCfgDesc Cfg = FeCfgSample();
  Cfg.NetmailPath = Tree + "/netmail/";
  Cfg.SemaphoreDir = Tree + "/sem";
  Cfg.Blocks[1].Groups = {{0, 3, Tree + "/jam/", {0, 1}}, {1, 2, Tree + "/sq/", {2}}};
  // The announcement area the installed control file names.
  Cfg.Areas.push_back({"TORV.INFO", 3, 0, false, "x", "announcements of this system"});
  for (tFeAreaDesc& A : Cfg.Areas) {
    if (!A.Path.empty()) A.Path = Tree + "/bases/" + A.Name + (A.Storage == 1 ? "/" : "");
  }
  std::filesystem::create_directories(Tree + "/netmail");
  std::filesystem::create_directories(Tree + "/sem");
  WriteFeCfgFile(Tree + "/fastecho.cfg", Cfg);

  std::unique_ptr<tMsgBase> Netmail = OpenBase(CurrentEnv(), "F" + Tree + "/netmail", kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Netmail);
  tMessage Reply;
  Reply.SetFromName("AreaFix");
  Reply.SetOrigAddr(CurrentEnv(), "2:5020/1");
  Reply.SetToName("John Smith");
  Reply.SetDestAddr("2:5020/9999");
  Reply.SetSubject("Reply from AreaFix");
  Reply.SetDate({2026, 12, 22, 10, 11, 12});
  Reply.Body.Assign("Your request:\r-RU.TEST: unknown area\r");
  ASSERT_FALSE(Netmail->Write(Reply, Netmail->Count + 1));
}

// The notices in the tree's netmail folder: one per link that lost RU.TEST,
// each with the rules text notify.tpl inserts from beside it.
void CheckNotices(const std::string& Tree) {
  std::set<std::string> To;
  for (const tMessage& M : ReadMessages("F" + Tree + "/netmail")) {
    if (M.FromName == "AreaFix") continue;  // the reply, when it is kept
    To.insert(M.DestAddrText().str());
    const std::string Body(M.Body.View());
    SCOPED_TRACE(M.DestAddrText().str());
    EXPECT_NE(Body.find("RU.TEST"), std::string::npos) << Body;
    EXPECT_NE(Body.find(kRulesText), std::string::npos) << Body;
    EXPECT_EQ(Body.find("is not found!"), std::string::npos) << Body;
    EXPECT_EQ(Body.find('@'), std::string::npos) << Body;
  }
  EXPECT_EQ(To, (std::set<std::string>{"2:5020/10", "2:5020/20", "2:5020/30.5"}));
}

// One run of an installed torv in a tree: its arguments, the exit code, and
// texts its console output holds.
struct tInstalledRun {
  std::vector<std::string> Args;
  int ExitCode;
  std::vector<std::string> Says;
};

// The runs an installed system makes, in order: a preview that changes
// nothing, the scan of the AreaFix reply and the removal of the passive
// areas, the notices about the area the reply killed.
const tInstalledRun kInstalledRuns[] = {
    {{"/check"}, 0, {"/rules.txt] (host path", "check done: no problems"}},
    {{"/dryrun", "/scan", "/killpassive"},
     0,
     {"dry run: nothing is written", ".area [RU.TEST] removed;", ".passive area [RU.PASSIVE] removed;"}},
    {{"/scan", "/killpassive"}, 0, {".area [RU.TEST] removed;", ".passive area [RU.OLD] removed;"}},
    {{"/notifylinks"}, 0, {".link [2:5020/10] notified;", ".link [2:5020/30.5] notified;"}},
};

// Runs kInstalledRuns with Torv in WorkDir, TORV_CTL naming Ctl, on the tree
// MakeFidoTree made in Tree; then checks what they left.
void RunInstalledJobs(const std::string& Torv, const std::string& Ctl, const std::string& Tree,
                      const std::string& WorkDir) {
  const std::string CfgBefore = GetFile(Tree + "/fastecho.cfg");
  for (const tInstalledRun& Run : kInstalledRuns) {
    SCOPED_TRACE(Run.Args.back());
    tRunResult R = RunProgram(Torv, Run.Args, WorkDir, {"TORV_CTL=" + Ctl});
    EXPECT_EQ(R.ExitCode, Run.ExitCode) << R.Output;
    for (const std::string& Text : Run.Says) EXPECT_NE(R.Output.find(Text), std::string::npos) << Text << "\n" << R.Output;
    if (Run.Args.front() == "/dryrun") {
      EXPECT_EQ(GetFile(Tree + "/fastecho.cfg"), CfgBefore);
    }
  }
  EXPECT_EQ(ReadAreaNames(Tree + "/fastecho.cfg"), (std::vector<std::string>{"RU.SQUISH", "RU.MSG", "TORV.INFO"}));
  CheckNotices(Tree);
}

TEST(PackageTest, InstallsUnderAPrefix) {
  tScratchDir Dir;
  const std::string Prefix = Dir / "prefix";
  tRunResult R = RunProgram(TORV_CMAKE_COMMAND, {"--install", BuildDir(), "--prefix", Prefix}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  CheckTree(Prefix);
  CheckRunsBare(Prefix + "/bin/torv", Dir.Path());
}

// The installed examples as the example control file lays them out: the
// templates copied to @Root/torv/, torv run from another folder. notify.tpl
// finds rules.txt beside it.
TEST(PackageTest, InstalledExamplesWork) {
  tScratchDir Dir;
  const std::string Prefix = Dir / "prefix";
  tRunResult R = RunProgram(TORV_CMAKE_COMMAND, {"--install", BuildDir(), "--prefix", Prefix}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Examples = Prefix + "/share/doc/torvane/examples";
  const std::string Tree = Dir / "fido";
  MakeFidoTree(Tree);
  std::filesystem::create_directories(Tree + "/torv");
  for (const auto& E : std::filesystem::directory_iterator(Examples + "/templates")) {
    std::filesystem::copy_file(E.path(), Tree + "/torv/" + E.path().filename().string());
  }
  const std::string Ctl = GetFile(Examples + "/torv.ctl");
  ASSERT_NE(Ctl.find("@Define @Root /home/fido\n"), std::string::npos);
  PutFile(Tree + "/torv.ctl", Replaced(Ctl, {{"@Define @Root /home/fido\n", "@Define @Root " + Tree + "\n"}}));
  std::filesystem::create_directories(Dir / "work");
  RunInstalledJobs(Prefix + "/bin/torv", Tree + "/torv.ctl", Tree, Dir / "work");
  EXPECT_TRUE(std::filesystem::is_regular_file(Tree + "/torv/torv.dat"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Tree + "/log/torv.log"));
}

// lintian's errors and warnings about the package (its informational tags
// and notes are not counted).
std::vector<std::string> LintianComplaints(const std::string& Deb, const std::string& WorkDir) {
  tRunResult R = RunProgram(kLintian, {"--tag-display-limit", "0", Deb}, WorkDir);
  std::vector<std::string> Complaints;
  std::istringstream Lines(R.Output);
  for (std::string L; std::getline(Lines, L);) {
    if (L.rfind("E: ", 0) == 0 || L.rfind("W: ", 0) == 0) Complaints.push_back(L);
  }
  if (R.ExitCode != 0 && Complaints.empty()) Complaints.push_back("lintian failed: " + R.Output);
  return Complaints;
}

// dpkg working on the scratch root Root and its own database there.
tRunResult Dpkg(const std::string& Root, const std::vector<std::string>& Args) {
  std::vector<std::string> All = {"--root=" + Root, "--force-not-root", "--force-depends"};
  All.insert(All.end(), Args.begin(), Args.end());
  return RunProgram(kDpkg, All, Root);
}

TEST(PackageTest, BuildsADebianPackageThatInstallsRunsAndIsRemoved) {
  if (!std::filesystem::exists(kDpkgDeb) || std::system("command -v dpkg-shlibdeps >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dpkg-dev is not installed (.ci/run installs it)";
  }
  tScratchDir Dir;
  tRunResult R = RunProgram(TORV_CPACK_COMMAND,
                            {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", Dir / "out"},
                            Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Arch = Trimmed(RunProgram("/usr/bin/dpkg", {"--print-architecture"}, Dir.Path()).Output);
  ASSERT_FALSE(Arch.empty());
  const std::string Deb = Dir / ("out/torvane_0.7.666_" + Arch + ".deb");
  ASSERT_TRUE(std::filesystem::is_regular_file(Deb)) << R.Output;

  struct tField {
    const char* Name;
    std::string Expected;  // the whole value, or a part of it when Part
    bool Part;
  };
  const tField Fields[] = {
      {"Package", "torvane", false},
      {"Version", "0.7.666", false},
      {"Architecture", Arch, false},
      {"Section", "mail", false},
      {"Depends", "libc6", true},
      {"Depends", "libstdc++6", true},
      {"Description", "FastEcho", true},
      {"Maintainer", "@", true},
  };
  for (const tField& F : Fields) {
    SCOPED_TRACE(F.Name);
    const std::string Value = Trimmed(RunProgram(kDpkgDeb, {"-f", Deb, F.Name}, Dir.Path()).Output);
    if (F.Part) {
      EXPECT_NE(Value.find(F.Expected), std::string::npos) << Value;
    } else {
      EXPECT_EQ(Value, F.Expected);
    }
  }

  if (std::filesystem::exists(kLintian)) {
    for (const std::string& C : LintianComplaints(Deb, Dir.Path())) ADD_FAILURE() << C;
  } else {
    std::cout << "lintian is not installed (.ci/run installs it): the package is not checked by it\n";
  }

  // Installed by dpkg into a root of its own, with a database of its own.
  const std::string Root = Dir / "root";
  std::filesystem::create_directories(Root + "/var/lib/dpkg/updates");
  std::filesystem::create_directories(Root + "/var/lib/dpkg/info");
  PutFile(Root + "/var/lib/dpkg/status", "");
  R = Dpkg(Root, {"-i", Deb});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  CheckFiles(Root, std::begin(kPackaged), std::end(kPackaged));
  for (const char* Folder : {"var/lib/torv", "var/log/torv"}) {
    EXPECT_TRUE(std::filesystem::is_directory(Root + "/" + Folder)) << Folder;
  }
  EXPECT_EQ(RunProgram("/bin/gzip", {"-dc", Root + "/usr/share/man/man1/torv.1.gz"}, Dir.Path()).Output,
            GetFile(SourceDir() + "/doc/torv.1"));
  EXPECT_EQ(GetFile(Root + "/etc/torv/notify.tpl"), GetFile(SourceDir() + "/examples/templates/notify.tpl"));
  // Every file in /etc is a conffile.
  std::set<std::string> InEtc, Conffiles;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Root + "/etc")) {
    if (E.is_regular_file()) InEtc.insert(E.path().string().substr(Root.size()));
  }
  R = RunProgram(kDpkgQuery, {"--admindir=" + Root + "/var/lib/dpkg", "-W", "-f=${Conffiles}", "torvane"}, Root);
  std::istringstream Listed(R.Output);
  for (std::string Path, Sum; Listed >> Path >> Sum;) Conffiles.insert(Path);
  EXPECT_EQ(Conffiles, InEtc) << R.Output;
  CheckRunsBare(Root + "/usr/bin/torv", Dir.Path());

  // The installed control file, with the root's folders for the system's
  // and the tree's fastecho.cfg for the one the sysop edits.
  const std::string Tree = Dir / "fido";
  MakeFidoTree(Tree);
  std::string Ctl = GetFile(Root + "/etc/torv/torv.ctl");
  const std::size_t Line = Ctl.find("\nFastEchoConfig ");
  ASSERT_NE(Line, std::string::npos) << Ctl;
  Ctl.replace(Line + 1, Ctl.find('\n', Line + 1) - Line - 1, "FastEchoConfig " + Tree + "/fastecho.cfg");
  PutFile(Tree + "/torv.ctl", Replaced(Ctl, {{" /etc/torv/", " " + Root + "/etc/torv/"},
                                             {" /var/lib/torv/", " " + Root + "/var/lib/torv/"},
                                             {" /var/log/torv/", " " + Root + "/var/log/torv/"}}));
  std::filesystem::create_directories(Dir / "work");
  RunInstalledJobs(Root + "/usr/bin/torv", Tree + "/torv.ctl", Tree, Dir / "work");
  EXPECT_TRUE(std::filesystem::is_regular_file(Root + "/var/lib/torv/TORV.dat"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Root + "/var/log/torv/torv.log"));

  // Removed, the conffiles stay; purged, they go too.
  R = Dpkg(Root, {"-r", "torvane"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_FALSE(std::filesystem::exists(Root + "/usr/bin/torv"));
  EXPECT_TRUE(std::filesystem::exists(Root + "/etc/torv/torv.ctl"));
  R = Dpkg(Root, {"-P", "torvane"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_FALSE(std::filesystem::exists(Root + "/etc/torv/torv.ctl"));
  EXPECT_FALSE(std::filesystem::exists(Root + "/etc/logrotate.d/torvane"));
}

}  // namespace

}  // namespace torv
