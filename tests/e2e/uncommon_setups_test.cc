// Well-formed but uncommon setups from outside: /rename on areas whose base
// it cannot move, an area database another writer left, and the AreaFix
// requests sent from an AKA with a domain or for a link whose AKA names none.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/job_tree.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// Pieces of an area database image.
std::string Int32(std::int32_t V) {
  std::string S;
  // Low byte first, and the cast to unsigned keeps the shift of a negative value well defined:
  // 5734 is 0x1666 and gives 66 16 00 00, -1 gives four FF bytes.
  for (int I = 0; I < 4; ++I) S.push_back(static_cast<char>((static_cast<std::uint32_t>(V) >> (8 * I)) & 0xFF));
  return S;
}
// One length byte, then the text without a terminator: "RU.A" becomes 04 and four letters. Text
// over 255 bytes would not fit the length.
std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }
std::string ListHead(int Count, int Limit, int Delta) { return Int32(Count) + Int32(Limit) + Int32(Delta); }
const std::string kEnd(1, '\0');  // the Duplicates byte that closes a list

// One run of torv with what it finds and what it must leave. An empty Change, Database or Stored
// skips its step.
struct tCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Ctl;
  std::function<void(tFeCfgDesc&)> Change;
  std::string Database;                             // torv.dat before the run; "" for none
  std::vector<std::pair<std::string, char>> Lines;  // log lines and their level marks, 0 for none
  std::vector<std::string> Netmail;                 // texts the netmail written must hold
  std::string Stored;                               // torv.dat after the run; "" when not checked
};

class UncommonSetupsTest : public tJobTreeTest {
 protected:
  // The bytes of every *.msg file in the netmail directory.
  std::string NetmailBytes() {
    // Files are joined in directory order, which is not fixed, so the result is fit for searching
    // but not for comparing as a whole.
    std::string All;
    if (!fs::exists(File("netmail"))) return All;
    for (const auto& E : fs::directory_iterator(File("netmail"))) {
      if (E.path().extension() == ".msg") All += ReadFileBytes(E.path().string());
    }
    return All;
  }
};

TEST_F(UncommonSetupsTest, RunsLogAndWriteWhatPeersExpect) {
  // Taken once, so that the database put before the run and the one expected after it carry the
  // same stamps.
  const std::int32_t Now = NowUnix();
  const std::string AreaA = Int32(5734) + Str("RU.A") + Int32(Now);
  const std::string AreaB = Int32(5734) + Str("RU.B") + Int32(Now);
  // A single item of the outer list: an inner list with one area, closed by its own kEnd, and only
  // then the address the notice is for.
  const std::string Notices = Int32(5735) + ListHead(1, 16, 16) + Int32(5736) + Str("RU.C") + Str("Desc") +
                              Int32(Now) + kEnd + Str("2:5020/20");
  // INTL names the receiver first, then the sender, both without a domain; the closing \r makes
  // sure none follows. MSGID does keep the domain, and its serial is not compared. A hex escape
  // runs on through hex digits, so the letter after \x01 must not be one of A to F.
  const std::string Request = "\x01INTL 2:5020/10 2:5020/1\r";
  const std::string FromMainAka = "\x01MSGID: 2:5020/1@fidonet ";
  auto NoAkaForUplink = [](tFeCfgDesc& D) { D.Nodes[0].Aka = 5; };
  const tCase Cases[] = {
      {"/rename logs the areas whose base it cannot move; pass-through stays silent",
       {"/rename"},
       "RenameAreas @GroupPath\\@AreaPath\r\nExcludeArea ^RU\\.(JAM|SQ|MSG|NET|NOLINK|POINT)$\r\n",
       [](tFeCfgDesc& D) { D.Areas.push_back({"RU.HUD", 0, 0, false, "", "Hudson area", 0, -1}); },
       "",
       {{".renameing base from [] to [jam\\RU\\HUD]...", '.'},
        {"!cannot rename base of area [RU.HUD]", '!'},
        {".renameing base from [odd\\dir] to [jam\\RU\\ODD]...", '.'},
        {"!cannot rename base of area [RU.ODD]", '!'},
        {".renameing base from [pass\\dir] to [sq\\RU\\PASS]...", 0},
        {"!cannot rename base of area [RU.PASS]", 0},
        {"no need to store [fastecho.cfg] because it have no changes.", '!'}},
       {},
       ""},
      {"an AKA with a domain gives INTL without it",
       {"/unlink", "RU.SQ"},
       "",
       nullptr,
       "",
       {{".area [RU.SQ] unlinked from [2:5020/10];", '?'}},
       {Request, FromMainAka},
       ""},
      {"/unlink for a link whose AKA names no address asks from the main AKA",
       {"/unlink", "RU.SQ"},
       "",
       NoAkaForUplink,
       "",
       {{".area [RU.SQ] unlinked from [2:5020/10];", '?'}},
       {Request, FromMainAka},
       ""},
      {"/link for a link whose AKA names no address asks from the main AKA",
       {"/link", "RU.NEW"},
       "FromAddr 2:5020/10\r\n",
       NoAkaForUplink,
       "",
       {{".area [RU.NEW] requested from [2:5020/10];", '!'}},
       {Request, FromMainAka},
       ""},
      {"a database with absent items and odd list heads is read and stored in the usual form",
       {"/rename"},
       "",
       nullptr,
       "toRV" + ListHead(3, 2, 0) + AreaA + Int32(0) + AreaB + kEnd + ListHead(2, 16, -1) + Int32(0) + Notices +
           kEnd,
       {{"invalid database [./torv.dat]. you must remove it!", 0}},
       {},
       "toRV" + ListHead(2, 16, 16) + AreaA + AreaB + kEnd + ListHead(1, 16, 16) + Notices + kEnd},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The order matters: SetUp brings back the usual Cfg, so that an area or AKA changed by one
    // case does not reach the next, and Change must edit it before Prepare writes it out.
    SetUp();
    if (C.Change) C.Change(Cfg);
    Prepare(C.Ctl);
    // Without this, requests of an earlier run could satisfy the search below.
    fs::remove_all(File("netmail"));
    if (!C.Database.empty()) PutFile(File("torv.dat"), C.Database);
    const tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    // Level 0 means the line must not be in the log, as for the pass-through area RU.PASS.
    for (const auto& [Text, Level] : C.Lines) EXPECT_EQ(LogLevel(Text), Level) << Text << "\n" << R.Output;
    const std::string Netmail = NetmailBytes();
    for (const std::string& Text : C.Netmail) {
      EXPECT_NE(Netmail.find(Text), std::string::npos) << Text << " in " << Netmail;
    }
    if (!C.Stored.empty()) {
      // The zero items are dropped and the heads follow what is left: the first list goes from
      // count 3, limit 2, delta 0 to 2, 16, 16, and the second from 2, 16, -1 to 1, 16, 16. The
      // items themselves keep their bytes and order.
      EXPECT_EQ(ReadFileBytes(File("torv.dat")), C.Stored);
    }
  }
}

}  // namespace

}  // namespace torv
