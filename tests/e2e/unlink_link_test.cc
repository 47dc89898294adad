// /unlink and /link from outside: pass-through and local switches in
// fastecho.cfg, base files, and the AreaFix requests read back from the netmail
// base field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "msgbase/message.h"
#include "platform/env.h"
#include "support/job_tree.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// The attributes a request must carry, no more and no fewer: ExpectSame compares the whole word,
// so an extra flag on the written message fails the test as surely as a missing one.
constexpr std::uint32_t kRequestAttr = kAttrPrivate | kAttrKillSent | kAttrLocal;

// Builds the message a case expects to find in the netmail base. The link's password stands where
// the subject goes, since that is where AreaFix looks for it, and the body is the single command
// line closed by a carriage return: "-Ru.Sq" becomes "-Ru.Sq\r". The command keeps the letter case
// typed on the command line.
tTestNetmail Request(const std::string& OrigAddr, const std::string& DestAddr, const std::string& Password,
                     const std::string& Line) {
  return {"Ivan Petrov", OrigAddr, "AreaFix", DestAddr, Password, Line + "\r", kRequestAttr, " TORV v0.7"};
}

// Compares one field at a time with EXPECT rather than ASSERT, so a failure names every field that
// differs, not just the first.
void ExpectSame(const tTestNetmail& Got, const tTestNetmail& Want) {
  EXPECT_EQ(Got.From, Want.From);
  EXPECT_EQ(Got.FromAddr, Want.FromAddr);
  EXPECT_EQ(Got.To, Want.To);
  EXPECT_EQ(Got.ToAddr, Want.ToAddr);
  EXPECT_EQ(Got.Subject, Want.Subject);
  EXPECT_EQ(Got.Body, Want.Body);
  EXPECT_EQ(Got.Attr, Want.Attr);
  EXPECT_EQ(Got.TearLine, Want.TearLine);
}

// Counts the positions at which two images differ. Images of unequal length give -1, so a caller
// that expects exactly 1 also fails when the file grew or shrank.
int DifferingBytes(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return -1;
  int N = 0;
  for (std::size_t I = 0; I < A.size(); ++I) N += A[I] != B[I];
  return N;
}

// One run of torv and what must follow from it. Initializers that stop after Sent leave Code at 0,
// and an empty {} for Sent means that no request may be written.
struct tCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Ctl;
  std::function<void(tFeCfgDesc&)> Change;
  // Order matters: RunCase ties "done!" to the last entry, so the line that directly precedes it
  // has to stand last.
  std::vector<std::pair<std::string, char>> Lines;  // log lines and their level marks
  bool Done;                                        // "done!" right after the job's lines
  std::optional<tTestNetmail> Sent;                 // the one request written, if any
  int Code = 0;                                     // the exit code
};

// Shared by the /unlink and /link tests: RunCase checks the exit code, log and netmail, while each
// test judges fastecho.cfg and the base files itself.
class UnlinkLinkTest : public tJobTreeModelTest {
 protected:
  // Runs the case; returns fastecho.cfg before the run.
  std::string RunCase(const tCase& C) {
    // Many cases run inside one test body, so the set-up is repeated here for each. The order
    // below is fixed: Change edits Cfg before Prepare uses it, and Before is read after Prepare
    // but ahead of the run.
    SetUp();
    if (C.Change) C.Change(Cfg);
    Prepare(C.Ctl);
    // Whatever netmail is present goes first, so the count below covers only messages written by
    // this run.
    fs::remove_all(File("netmail"));
    const std::string Before = ReadFileBytes(File("fastecho.cfg"));
    tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    for (const auto& [Text, Level] : C.Lines) EXPECT_EQ(LogLevel(Text), Level) << Text << "\n" << R.Output;
    const std::string Last = C.Lines.empty() ? std::string() : C.Lines.back().first;
    // Checked in both directions: a case with Done false fails if "done!" does follow its last
    // line. With no lines at all, Last is empty and the search is for a line end followed by
    // "done!" anywhere in the output.
    EXPECT_EQ(R.Output.find(Last + "\r\ndone!\r\n") != std::string::npos, C.Done) << R.Output;
    // The folder was removed above and may still be absent after a run that wrote nothing; that is
    // accepted only when no request was expected.
    if (fs::exists(File("netmail"))) {
      std::vector<tTestNetmail> Mail = ReadAll(NetmailSpec());
      EXPECT_EQ(Mail.size(), C.Sent ? 1u : 0u);
      // The size is tested again because EXPECT_EQ does not stop the test, and Mail[0] must not be
      // read from an empty list.
      if (C.Sent && Mail.size() == 1) ExpectSame(Mail[0], *C.Sent);
    } else {
      EXPECT_FALSE(C.Sent);
    }
    return Before;
  }
};

// With one link the job only sends a request, and in the other cases it refuses or fails. None of
// them may alter fastecho.cfg or record a killed area, which the loop checks after each run.
TEST_P(UnlinkLinkTest, UnlinkByNumberOfLinks) {
  const tCase Cases[] = {
      {"one link: request to the uplink, name as typed",
       {"/unlink", "Ru.Sq"},
       "",
       nullptr,
       {{"unlinking area [Ru.Sq]...", '!'}, {".area [Ru.Sq] unlinked from [2:5020/10];", '?'}},
       true,
       Request("2:5020/1", "2:5020/10", "UPPASS", "-Ru.Sq")},
      {"one link: a point reached through AKA 1",
       {"/unlink", "RU.POINT"},
       "",
       nullptr,
       {{".area [RU.POINT] unlinked from [2:5020/30.5];", '?'}},
       true,
       Request("2:5020/1.1", "2:5020/30.5", "DOWN2", "-RU.POINT")},
      {"unknown area", {"/unlink", "RU.NONE"}, "", nullptr, {{".area [RU.NONE] not found;", '!'}}, false, {}},
      {"pass-through area",
       {"/unlink", "RU.PASS"},
       "",
       nullptr,
       {{".area [RU.PASS] already passrhrough;", '!'}},
       false,
       {}},
      {"no netmail base",
       {"/unlink", "RU.SQ"},
       "",
       [](tFeCfgDesc& D) { D.NetmailPath = ""; },
       {{"unable to open or create primary netmail base!", '!'},
        {"cannot open or create the netmail folder [] of [fastecho.cfg]", '!'}},
       true,
       {},
       253},
      {"netmail folder that takes no new file",
       {"/unlink", "RU.SQ"},
       "",
       [](tFeCfgDesc& D) { D.NetmailPath = "/proc/self/"; },
       {{"unable to write to primary netmail base!", '!'},
        {"cannot write a new message into the netmail folder [/proc/self/] of [fastecho.cfg]", '!'}},
       true,
       {},
       253},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Before = RunCase(C);
    EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
    EXPECT_EQ(LogLevel("no need to store [fastecho.cfg] because it have no changes."), '!');
    EXPECT_TRUE(KilledTags().empty());
  }
}

TEST_P(UnlinkLinkTest, UnlinkWithSeveralLinksMakesTheAreaPassThrough) {
  for (bool Remove : {true, false}) {
    SCOPED_TRACE(Remove ? "RemoveBase Yes" : "RemoveBase No");
    // Sent is empty: an area with several links is switched locally, without asking the uplink to
    // disconnect it.
    const tCase C = {"",
                     {"/unlink", "ru.jam"},
                     Remove ? "RemoveBase Yes\r\n" : "",
                     nullptr,
                     {{".area [ru.jam] seted to passthrough;", '?'}},
                     true,
                     {}};
    // The base has to be on disk before RunCase starts torv; otherwise the check that its files
    // are gone would pass without anything being erased.
    MakeBase("J" + File("jam/rujam"));
    const std::string Before = RunCase(C);
    // Only the storage nibble of the flags word changes.
    EXPECT_EQ(DifferingBytes(ReadFileBytes(File("fastecho.cfg")), Before), 1);
    tFastEchoConfig After;
    ASSERT_FALSE(After.Load(CurrentEnv(), File("fastecho.cfg")));
    // Storage 7 is pass-through. The type and the path must survive the switch, which agrees with
    // the single differing byte above.
    EXPECT_EQ(After.AreaStorage(0), 7);
    EXPECT_EQ(After.AreaType(0), 0);
    EXPECT_EQ(After.AreaPath(0), "jam\\rujam");
    for (const char* Ext : {".jhr", ".jdt", ".jdx"}) EXPECT_EQ(fs::exists(File("jam/rujam") + Ext), !Remove) << Ext;
  }
}

// An area without links is dropped from fastecho.cfg altogether, and its tag is both recorded as
// killed and announced in a notice.
TEST_P(UnlinkLinkTest, UnlinkWithoutLinksKillsTheArea) {
  RunCase({"", {"/unlink", "RU.NOLINK"}, "", nullptr, {{".area [RU.NOLINK] removed;", '!'}}, true, {}});
  EXPECT_EQ(KilledTags(), std::vector<std::string>{"RU.NOLINK"});
  EXPECT_EQ(Notices(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.NOLINK"}}}));
  const std::vector<std::string> Names = AreaNames();
  EXPECT_EQ(std::find(Names.begin(), Names.end(), "RU.NOLINK"), Names.end());
}

TEST_P(UnlinkLinkTest, LinkPassThroughAreaGetsANewBaseUnderItsGroupPath) {
  struct tPathCase {
    std::string GroupPath;
    bool Fits;
  };
  // The new path is the group path, a backslash and 8 hex digits: 47 + 1 + 8
  // characters fill the 56-byte field exactly.
  const tPathCase Paths[] = {
      {"sq\\", true}, {"sq\\" + std::string(44, 'p'), true}, {"sq\\" + std::string(45, 'p'), false}};
  for (const tPathCase& P : Paths) {
    SCOPED_TRACE(P.GroupPath);
    const std::string Line =
        P.Fits ? ".area [RU.PASS] seted to local base;" : ".cannot link area [RU.PASS], path too long!";
    // The lambda may capture P by reference because RunCase calls it before returning. The group
    // changed is the one whose path RU.PASS takes for its new base.
    const std::string Before = RunCase({"",
                                        {"/link", "RU.PASS"},
                                        "",
                                        [&](tFeCfgDesc& D) { D.Blocks[1].Groups[1].Path = P.GroupPath; },
                                        {{Line, P.Fits ? '?' : '!'}},
                                        false,
                                        {}});
    // A refused link must leave the configuration byte for byte as it was, and there is no new
    // base to look at.
    if (!P.Fits) {
      EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
      continue;
    }
    tFastEchoConfig After;
    ASSERT_FALSE(After.Load(CurrentEnv(), File("fastecho.cfg")));
    const int Area = AreaIndex("RU.PASS");
    EXPECT_EQ(After.AreaStorage(Area), 2);
    const std::string Path = After.AreaPath(Area).str();
    std::string Dir = P.GroupPath;
    // A backslash is added only where the group path lacks one: "sq\" stays at 3 characters and
    // gives a path of 3 + 8 = 11, while the 47-character path grows to 48 and gives 56.
    if (Dir.back() != '\\') Dir += '\\';
    ASSERT_EQ(Path.size(), Dir.size() + 8) << Path;
    EXPECT_EQ(Path.substr(0, Dir.size()), Dir);
    EXPECT_EQ(Path.find_first_not_of("0123456789abcdef", Dir.size()), std::string::npos) << Path;
    std::string Host = Path;
    // The configuration holds DOS separators, which must become slashes before the files can be
    // found on disk.
    for (char& Ch : Host) Ch = Ch == '\\' ? '/' : Ch;
    // A new, empty Squish base is its 256-byte header alone, with an index that has no entries.
    EXPECT_EQ(fs::file_size(File(Host + ".sqd")), 256u);
    EXPECT_EQ(fs::file_size(File(Host + ".sqi")), 0u);
  }
}

// In every case here fastecho.cfg must stay unchanged, even when a request goes out: asking an
// uplink for an unknown area does not create it locally. The uplink case lists 2:5020/11 first,
// yet expects 2:5020/10, so the choice follows address order and not the order in the control
// file.
TEST_P(UnlinkLinkTest, LinkRefusalsAndRequests) {
  const tCase Cases[] = {
      {"local area", {"/link", "RU.JAM"}, "", nullptr, {{".area [RU.JAM] is already local base;", '?'}}, false, {}},
      {"group without defaults",
       {"/link", "RU.NODEF"},
       "",
       nullptr,
       {{".cannot link area [RU.NODEF], group has no usable defaults!", '!'},
        {"group [C] of [fastecho.cfg] has no default *.msg, Squish or JAM storage for new bases", '!'}},
       false,
       {}},
      {"group with Hudson defaults",
       {"/link", "RU.HUDDEF"},
       "",
       nullptr,
       {{".cannot link area [RU.HUDDEF], group has no usable defaults!", '!'},
        {"group [D] of [fastecho.cfg] has no default *.msg, Squish or JAM storage for new bases", '!'}},
       false,
       {}},
      {"unknown area: asked of the uplink that sorts first",
       {"/link", "Ru.New"},
       "FromAddr 2:5020/11\r\nFromAddr 2:5020/10\r\n",
       nullptr,
       {{"linking area [Ru.New]...", '!'}, {".area [Ru.New] requested from [2:5020/10];", '!'}},
       false,
       Request("2:5020/1", "2:5020/10", "UPPASS", "+Ru.New")},
      {"unknown area, no uplinks",
       {"/link", "RU.NEW"},
       "",
       nullptr,
       {{".cannot request area [RU.NEW], cause system have no uplinks!", '!'}},
       false,
       {}},
      {"unknown area, uplink not a node",
       {"/link", "RU.NEW"},
       "FromAddr 2:5020/5\r\n",
       nullptr,
       {{"link 2:5020/5] not found in [fastecho.cfg]!", '!'}},
       false,
       {}},
      {"no area named", {"/link"}, "", nullptr, {}, false, {}},
      {"pass-through area whose new base cannot be made",
       {"/link", "RU.PASS"},
       "",
       [](tFeCfgDesc& D) { D.Blocks[1].Groups[1].Path = "/proc/torv-test\\"; },
       {{"linking area [RU.PASS]...", '!'}},
       false,
       {},
       253},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Before = RunCase(C);
    EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
    // The opening log line must appear exactly when an area was named; "/link" alone has one
    // argument and must not log it.
    EXPECT_EQ(ReadFileBytes(File("torv.log")).find(" TORV linking area [") != std::string::npos, C.Args.size() > 1);
  }
}

// Runs each test above once for every entry of kAreaModels, with AreaModelName supplying the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Models, UnlinkLinkTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
