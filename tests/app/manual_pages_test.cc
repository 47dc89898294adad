// The manual pages and the example control file against the program: the
// keywords of torv.ctl(5) and of examples/torv.ctl are the reader's table, the
// jobs of torv(1) are the job table, and both pages pass mandoc's lint.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/ctl_mistakes.h"
#include "app/ctl_parser.h"
#include "util/strings.h"

namespace torv {

namespace {

std::string SourcePath(const std::string& Name) {
  const char* S = std::getenv("TORV_SOURCE_DIR");
  return std::string(S != nullptr ? S : ".") + "/" + Name;
}

std::vector<std::string> Lines(const std::string& Path) {
  std::ifstream In(Path);
  EXPECT_TRUE(In.good()) << Path;
  std::vector<std::string> All;
  for (std::string L; std::getline(In, L);) All.push_back(L);
  return All;
}

// The first argument of every line that starts with Macro (".It Ic", ".It Cm",
// ...) inside section Section (".Sh Section" up to the next ".Sh").
std::vector<std::string> ItemsOfSection(const std::string& Path, const std::string& Section,
                                        const std::string& Macro) {
  std::vector<std::string> Items;
  bool In = false;
  for (const std::string& L : Lines(Path)) {
    if (L.rfind(".Sh ", 0) == 0) In = L == ".Sh " + Section;
    if (!In || L.rfind(Macro + " ", 0) != 0) continue;
    std::istringstream Words(L.substr(Macro.size()));
    std::string First;
    Words >> First;
    Items.push_back(First);
  }
  return Items;
}

std::vector<std::string> Sorted(std::vector<std::string> V) {
  std::sort(V.begin(), V.end());
  return V;
}

std::vector<std::string> ReaderKeywords() {
  std::vector<std::string> Names;
  for (const tKeywordInfo& K : kKeywords) Names.emplace_back(K.Keyword);
  return Names;
}

TEST(ManualPagesTest, ControlFilePageDescribesEveryKeywordOfTheTable) {
  const std::string Page = SourcePath("doc/torv.ctl.5");
  const std::vector<std::string> Documented = ItemsOfSection(Page, "KEYWORDS", ".It Ic");
  EXPECT_EQ(Sorted(Documented), Sorted(ReaderKeywords()));
  // Each keyword's entry opens with the table's line for it, and says next
  // whether the first value counts or all of them.
  std::vector<std::string> Keywords;
  bool In = false;
  for (const std::string& L : Lines(Page)) {
    if (L.rfind(".Sh ", 0) == 0) In = L == ".Sh KEYWORDS";
    if (In) Keywords.push_back(L);
  }
  for (const tKeywordInfo& K : kKeywords) {
    SCOPED_TRACE(std::string(K.Keyword));
    const auto At = std::find(Keywords.begin(), Keywords.end(), std::string(K.ManualLine));
    ASSERT_NE(At, Keywords.end()) << "no line [" << K.ManualLine << "]";
    ASSERT_NE(At + 1, Keywords.end());
    EXPECT_EQ(*(At + 1), K.All ? ".Sy all ." : ".Sy first .");
    if (K.Default.empty()) continue;
    // The entry's text, its macros and zero-width escapes left out, names
    // the default as "Default X" or "default X".
    std::string Text;
    for (auto L = At + 1; L != Keywords.end() && L->rfind(".It ", 0) != 0; ++L) {
      std::istringstream Words(*L);
      for (std::string W; Words >> W;) {
        if (W.size() >= 2 && W[0] == '.' && std::isupper(static_cast<unsigned char>(W[1]))) continue;
        if (W.rfind("\\&", 0) == 0) W.erase(0, 2);
        Text += W + " ";
      }
    }
    EXPECT_NE(Text.find("efault " + std::string(K.Default)), std::string::npos) << Text;
  }
}

TEST(ManualPagesTest, CommandPageDescribesEveryJobOfTheJobTable) {
  const std::string Page = SourcePath("doc/torv.1");
  std::vector<std::string> Jobs;
  for (std::string_view S : JobSwitches()) Jobs.emplace_back(S);
  std::vector<std::string> Documented;
  for (const std::string& J : ItemsOfSection(Page, "JOBS", ".It Cm")) Documented.push_back(UpStr(J).str());
  EXPECT_EQ(Sorted(Documented), Sorted(Jobs));
  // The synopsis names every job too (it may name more switches than jobs).
  std::set<std::string> Synopsis;
  bool In = false;
  for (const std::string& L : Lines(Page)) {
    if (L.rfind(".Sh ", 0) == 0) In = L == ".Sh SYNOPSIS";
    const std::size_t At = L.find("Cm /");
    if (In && At != std::string::npos) {
      std::istringstream Words(L.substr(At + 3));
      std::string First;
      Words >> First;
      Synopsis.insert(UpStr(First).str());
    }
  }
  for (const std::string& J : Jobs) EXPECT_EQ(Synopsis.count(J), 1u) << J;
}

TEST(ManualPagesTest, ExampleControlFileShowsEveryKeywordAndReadsCleanly) {
  const std::string Path = SourcePath("examples/torv.ctl");
  // Every keyword has a line of its own, set or commented out as "; Keyword ...".
  std::set<std::string> Shown;
  for (std::string L : Lines(Path)) {
    if (L.rfind("; ", 0) == 0) L.erase(0, 2);
    std::istringstream Words(L);
    std::string First;
    Words >> First;
    Shown.insert(First);
  }
  for (const std::string& K : ReaderKeywords()) EXPECT_EQ(Shown.count(K), 1u) << K;
  tCtlParser P(CurrentEnv());
  P.AddStandardKeywords();
  ASSERT_FALSE(P.ReadFile(Path));
  for (int I = 0; I < P.BadLineCount(); ++I) ADD_FAILURE() << "wrong line " << P.BadLine(I);
  // Nor any other mistake a run refuses (values, patterns, DriveMap lines).
  for (const tCtlMistake& M : FindCtlMistakes(P)) ADD_FAILURE() << "line " << M.Line.No << ": " << M.What.str();
  // Every MatchStr has a pattern and a template.
  for (int I = 0; I < P.ValueCount(ckMatchStr); ++I) {
    EXPECT_NE(P.Value(ckMatchStr, I).view().find('|'), std::string_view::npos) << P.Value(ckMatchStr, I).str();
  }
}

// The text of section Section (".Sh Section" up to the next ".Sh"), its
// lines joined by blanks.
std::string SectionText(const std::string& Path, const std::string& Section) {
  std::string Text;
  bool In = false;
  for (const std::string& L : Lines(Path)) {
    if (L.rfind(".Sh ", 0) == 0) In = L == ".Sh " + Section;
    if (In) Text += L + " ";
  }
  return Text;
}

// torv(1) names what ends a run with each exit code in the program's own
// words, and tells in HISTORY what this version does differently; the
// quoted texts are the ones the program writes.
TEST(ManualPagesTest, CommandPageNamesTheExitCodesAndChangesOfThisVersion) {
  const std::string Page = SourcePath("doc/torv.1");
  struct {
    const char* Section;
    const char* Says;
  } const Cases[] = {
      {"SYNOPSIS", "\\-help"},
      {"SYNOPSIS", "\\-version"},
      {"EXIT STATUS", "cannot read database [...]"},
      {"EXIT STATUS", "!cannot read journal [...]; it is left as it is"},
      {"EXIT STATUS", "!line N of journal [...] is damaged and ignored"},
      {"EXIT STATUS", "cannot restore [...] from [...]"},
      {"EXIT STATUS", "cannot remove [...]"},
      {"EXIT STATUS", "TORV_CTL"},
      {"ENVIRONMENT", "TORV_CTL"},
      {"FILES", "/etc/torv/torv.ctl"},
      {"FILES", "/var/lib/torv/TORV.dat"},
      {"FILES", "/usr/share/doc/torvane/examples/"},
      {"HISTORY", "0x181"},
      {"HISTORY", "busy flag [...] is held by another process, waiting..."},
      {"HISTORY", "cannot store [...]"},
      {"HISTORY", "ends the run with 254"},
      {"HISTORY", "Exit code 253"},
      {"HISTORY", "after each notification job"},
      {"HISTORY", "valid msg #n"},
      {"HISTORY", "Squish scan base"},
      {"HISTORY", "whatever the base message number"},
      {"HISTORY", "erased, and scanned messages deleted, only once"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Section) + ": " + C.Says);
    EXPECT_NE(SectionText(Page, C.Section).find(C.Says), std::string::npos);
  }
}

TEST(ManualPagesTest, PagesPassMandocLint) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mandoc is not installed (.ci/run installs it: apt-get install mandoc)";
  }
  for (const char* Page : {"doc/torv.1", "doc/torv.ctl.5", "doc/fecfg.1"}) {
    SCOPED_TRACE(Page);
    const std::string Cmd = "mandoc -T lint -W warning '" + SourcePath(Page) + "' 2>&1";
    FILE* Pipe = popen(Cmd.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Out;
    char Buf[512];
    for (std::size_t N; (N = std::fread(Buf, 1, sizeof Buf, Pipe)) > 0;) Out.append(Buf, N);
    const int Status = pclose(Pipe);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Out;
    EXPECT_EQ(Out, "");
  }
}

}  // namespace

}  // namespace torv
