// Deleting, moving and lock-testing the files of message bases by spec.
#include "msgbase/base_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"

namespace torv {

namespace {

// Names are paths below the scratch directory, and each file gets its own name as its content.
void Touch(const tScratchDir& D, std::initializer_list<const char*> Names) {
  for (const char* N : Names) PutFile(D / N, N);
}

// A true result from EraseBase means failure. The files lie in one folder per base type, with
// neighbours that belong to no erased base, so the table at the end can check both what goes and
// what stays.
TEST(BaseFilesTest, EraseBase) {
  tScratchDir D;
  Touch(D, {"net/1.msg", "net/2.MSG", "net/lastread", "net/lastread.klt", "net/notes.txt", "sq/area.sqd",
            "sq/area.sqi", "jam/a.jhr", "jam/a.jdt", "jam/a.jdx", "jam/a.jlr", "jam/a.jky", "jam/b.jhr", "out/x.pkt"});
  EXPECT_TRUE(EraseBase(CurrentEnv(), ""));
  // The slash operator binds tighter than plus, so the type character ends up in front of the full
  // path: F, then the scratch path of net.
  EXPECT_FALSE(EraseBase(CurrentEnv(), "F" + D / "net"));
  EXPECT_FALSE(EraseBase(CurrentEnv(), "S" + D / "sq/area"));  // no .sql: the rest still goes
  EXPECT_FALSE(EraseBase(CurrentEnv(), D / "jam/a.jdx"));       // the type follows from the extension
  EXPECT_FALSE(EraseBase(CurrentEnv(), "P" + D / "out/x.pkt"));
  // The two .msg files differ in letter case and both go, while the lastread files and notes.txt
  // stay in the folder. Naming a.jdx also takes a.jhr and a.jky, but b.jhr beside them stays, so
  // the base name decides and not the folder.
  struct {
    const char* Name;
    bool Stays;
  } Want[] = {{"net/1.msg", false},    {"net/2.MSG", false},   {"net/lastread", true},   {"net/lastread.klt", true},
              {"net/notes.txt", true}, {"sq/area.sqd", false}, {"sq/area.sqi", false},   {"jam/a.jhr", false},
              {"jam/a.jky", false},    {"jam/b.jhr", true},    {"out/x.pkt", false}};
  for (const auto& W : Want) {
    SCOPED_TRACE(W.Name);
    EXPECT_EQ(HostExists(D / W.Name), W.Stays);
  }
}

TEST(BaseFilesTest, EraseBaseLeavesHeldFiles) {
  tScratchDir D;
  Touch(D, {"sq/area.sqd", "sq/area.sqi"});
  // The mildest hold, reading and denying nothing, is already enough to keep the file from being
  // erased.
  tShareHolder Holder(D / "sq/area.sqd", kAccessRead | kDenyNone);
  ASSERT_TRUE(Holder.Holding());
  // The result is still false although the .sqd stays: EraseBase does not report a held file here.
  // DeleteBaseFiles, in a case further down, gives EACCES for the same situation.
  EXPECT_FALSE(EraseBase(CurrentEnv(), "S" + D / "sq/area"));
  EXPECT_TRUE(HostExists(D / "sq/area.sqd"));
  EXPECT_FALSE(HostExists(D / "sq/area.sqi"));
}

TEST(BaseFilesTest, RenameBase) {
  // The cases fix which files a move needs: a missing .sql does no harm, a missing .jdx fails the
  // whole move. One file of the destination's base, such as b.sql or b.jdx, is enough to refuse
  // it. Unlike an erase, moving a *.msg folder takes lastread.klt along; other files such as x.txt
  // stay behind.
  struct {
    const char* Name;
    std::vector<const char*> Files;  // made under old/
    const char* OldSpec;              // relative to the scratch directory, after the type character
    const char* NewSpec;
    bool Succeeds;
    // In the refused cases with a taken destination this lists the file that was there before,
    // which must survive.
    std::vector<const char*> Moved;  // expected under the new path afterwards
    std::vector<const char*> Left;   // expected still under old/
  } Cases[] = {
      {"squish without .sql", {"old/area.sqd", "old/area.sqi"}, "Sold/area", "Snew/deep/area", true,
       {"new/deep/area.sqd", "new/deep/area.sqi"}, {}},
      {"jam with private files", {"old/a.jhr", "old/a.jdt", "old/a.jdx", "old/a.jlr", "old/a.jky"}, "Jold/a", "Jnew/b",
       true, {"new/b.jhr", "new/b.jdt", "new/b.jdx", "new/b.jlr", "new/b.jky"}, {}},
      {"jam without .jdx fails and puts back what it moved", {"old/a.jhr", "old/a.jdt", "old/a.jlr"}, "Jold/a",
       "Jnew/b", false, {}, {"old/a.jhr", "old/a.jdt", "old/a.jlr"}},
      {"onto itself in another case", {"old/a.jhr", "old/a.jdt", "old/a.jdx"}, "Jold/a", "JOLD/A", false, {},
       {"old/a.jhr", "old/a.jdt", "old/a.jdx"}},
      {"msg directory", {"old/1.msg", "old/3.msg", "old/lastread.klt", "old/x.txt"}, "Fold", "Fnew/net", true,
       {"new/net/1.msg", "new/net/3.msg", "new/net/lastread.klt"}, {"old/x.txt"}},
      {"a dot in the base name belongs to the name", {"old/ru.linux.jhr", "old/ru.linux.jdt", "old/ru.linux.jdx",
       "old/ru.jhr", "old/ru.jdt", "old/ru.jdx"}, "Jold/ru.linux", "Jnew/ru.linux", true,
       {"new/ru.linux.jhr", "new/ru.linux.jdt", "new/ru.linux.jdx"}, {"old/ru.jhr", "old/ru.jdt", "old/ru.jdx"}},
      {"squish destination taken", {"old/a.sqd", "old/a.sqi", "new/b.sql"}, "Sold/a", "Snew/b", false, {"new/b.sql"},
       {"old/a.sqd", "old/a.sqi"}},
      {"jam destination taken", {"old/a.jhr", "old/a.jdt", "old/a.jdx", "new/b.jdx"}, "Jold/a", "Jnew/b", false,
       {"new/b.jdx"}, {"old/a.jhr", "old/a.jdt", "old/a.jdx"}},
      {"msg destination holds messages", {"old/1.msg", "new/7.MSG"}, "Fold", "Fnew", false, {"new/7.MSG"},
       {"old/1.msg"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir D;
    for (const char* F : C.Files) PutFile(D / F, F);
    // Adding 1 to the pointer skips the type character, which is then put back before the full
    // path: "Sold/area" becomes S followed by the scratch path of old/area.
    std::string Old = C.OldSpec[0] + D / (C.OldSpec + 1);
    std::string New = C.NewSpec[0] + D / (C.NewSpec + 1);
    std::int32_t R = RenameBase(CurrentEnv(), Old, New);
    // Zero is success. Which code a failure gives is left to the failures test below; here it is
    // only printed.
    EXPECT_EQ(R == 0, C.Succeeds) << R;
    for (const char* F : C.Moved) EXPECT_TRUE(HostExists(D / F)) << F;
    for (const char* F : C.Left) EXPECT_TRUE(HostExists(D / F)) << F;
  }
  tScratchDir D;
  // An empty old spec and a *.msg folder that does not exist both give -1. A folder that exists
  // but holds no messages is another matter: the forecast test below expects its move to succeed.
  EXPECT_EQ(RenameBase(CurrentEnv(), "", "Fx"), -1);
  EXPECT_EQ(RenameBase(CurrentEnv(), "F" + D / "missing", "F" + D / "new"), -1);
}

// MoveBase, DeleteBaseFiles and JoinBase say through tError why they failed;
// RenameBase's figure is the failed required moves' codes added up.
TEST(BaseFilesTest, FailuresGiveTheirCodeThroughTheErrorValue) {
  enum tOp { opMove, opDelete, opJoin };
  struct tCase {
    const char* What;
    tOp Op;
    std::vector<const char*> Files;
    std::string From, To;  // specs: type character, then a path under the scratch directory
    const char* Held;      // a file another process keeps open, or null
    const char* FailedRename;  // a name part whose next rename fails with EIO, or null
    // For a move this is a sum over the required files. With a.jhr alone, .jdt and .jdx are each
    // refused, giving 2 * kRefused; with only .jdx absent it is kRefused once. The absent .jlr and
    // .jky add nothing.
    int Code;
  };
  const tCase Cases[] = {
      {"move of an empty spec", opMove, {}, "", "Jnew/a", nullptr, nullptr, tError::kRefused},
      {"move onto a base", opMove, {"a.jhr", "a.jdt", "a.jdx", "new/a.jdx"}, "Ja", "Jnew/a", nullptr, nullptr,
       tError::kRefused},
      {"move without .jdx", opMove, {"a.jhr", "a.jdt"}, "Ja", "Jnew/a", nullptr, nullptr, tError::kRefused},
      {"move whose rename of .jdt fails", opMove, {"a.jhr", "a.jdt", "a.jdx"}, "Ja", "Jnew/a", nullptr, "a.jdt", EIO},
      {"move of .jhr alone: two refusals", opMove, {"a.jhr"}, "Ja", "Jnew/a", nullptr, nullptr,
       2 * tError::kRefused},
      {"erase of a held file", opDelete, {"s.sqd", "s.sqi"}, "Ss", "", "s.sqd", nullptr, EACCES},
      {"join onto a file at both paths", opJoin, {"old/a.jhr", "a.jhr"}, "Jold/a", "Ja", nullptr, nullptr,
       tError::kRefused},
      {"join whose rename fails", opJoin, {"old/a.jhr"}, "Jold/a", "Ja", nullptr, "a.jhr", EIO},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.What);
    tScratchDir D;
    for (const char* F : C.Files) PutFile(D / F, F);
    // Declared after the scratch directory, so it is destroyed first and the hold ends before the
    // directory object goes. It is filled only after the files exist, and only for a case that
    // names a held file.
    std::unique_ptr<tShareHolder> Holder;
    if (C.Held != nullptr) {
      Holder = std::make_unique<tShareHolder>(D / C.Held, kAccessRead | kDenyNone);
      ASSERT_TRUE(Holder->Holding());
    }
    // A new environment for each case keeps an armed rename failure from reaching the next one.
    tFakeEnv Env;
    const auto Arm = [&] {
      if (C.FailedRename != nullptr) Env.FailRename(1, C.FailedRename);
    };
    // "Ja" becomes J plus the scratch path of a. An empty spec must pass through unchanged: the
    // refusal of an empty spec is what one case tests, and substr(1) on an empty string would
    // throw.
    const auto Spec = [&](const std::string& S) { return S.empty() ? S : S.substr(0, 1) + D / S.substr(1); };
    const std::string From = Spec(C.From), To = Spec(C.To);
    Arm();
    tError E;
    bool Failed = false;
    bool Clash = false;
    int Moved = 0;
    // All three calls return true on failure and put the reason in E, so the checks after the
    // switch serve every operation.
    switch (C.Op) {
      case opMove: Failed = MoveBase(Env, From, To, &E); break;
      case opDelete: Failed = DeleteBaseFiles(Env, From, &E); break;
      case opJoin: Failed = JoinBase(Env, From, To, &Clash, &Moved, false, &E); break;
    }
    EXPECT_TRUE(Failed);
    EXPECT_EQ(E.Code, C.Code);
    EXPECT_FALSE(E.What.empty());
    if (C.Op == opMove) {
      for (const char* F : C.Files) EXPECT_TRUE(HostExists(D / F)) << F;  // put back, or never moved
      // The injected failure covers one rename and MoveBase has used it up. Without arming it
      // again RenameBase would find the restored files and succeed, where EIO is expected.
      Arm();
      EXPECT_EQ(RenameBase(Env, From, To), C.Code);
    }
  }
}

// The dry run's forecast of a move says what the move then does.
TEST(BaseFilesTest, RenameBaseRefusedForetellsRenameBase) {
  struct tCase {
    const char* Name;
    std::initializer_list<const char*> Files;
    std::string Old, New;  // specs under the tree: type character, then the path
    // Expected of both the forecast and the real move. An existing folder without messages may
    // move, a missing one may not, and t.sql alone makes the destination taken.
    bool Refused;
  };
  const tCase Cases[] = {
      {"whole JAM base", {"a.jhr", "a.jdt", "a.jdx"}, "Ja", "Jnew/a", false},
      {"JAM base without .jdx", {"a.jhr", "a.jdt"}, "Ja", "Jnew/a", true},
      {"no JAM base at all", {}, "Ja", "Jnew/a", true},
      {"Squish base", {"s.sqd", "s.sqi"}, "Ss", "Snew/s", false},
      {"destination holds a base", {"s.sqd", "s.sqi", "t.sql"}, "Ss", "St", true},
      {"*.msg folder", {"net/2.msg"}, "Fnet", "Fnew/net", false},
      {"empty *.msg folder", {"net/notes.txt"}, "Fnet", "Fnew/net", false},
      {"missing *.msg folder", {}, "Fnet", "Fnew/net", true},
      {"*.msg onto messages", {"net/2.msg", "old/3.msg"}, "Fnet", "Fold", true},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir D;
    Touch(D, C.Files);
    const std::string Old = C.Old.substr(0, 1) + D / C.Old.substr(1);
    const std::string New = C.New.substr(0, 1) + D / C.New.substr(1);
    // The forecast has to come first, since a successful move takes the source away. The order
    // also shows that asking changes nothing: had the forecast moved any required file, the rename
    // after it would fail.
    EXPECT_EQ(RenameBaseRefused(CurrentEnv(), Old, New), C.Refused);
    EXPECT_EQ(RenameBase(CurrentEnv(), Old, New) != 0, C.Refused);
  }
}

TEST(BaseFilesTest, IsBaseLockedSeesAnotherProcess) {
  tScratchDir D;
  Touch(D, {"jam/a.jhr", "jam/a.jdt", "jam/a.jdx", "jam/a.jlr", "sq/b.sqd", "sq/b.sqi", "net/1.msg", "x.pkt"});
  const std::string Jam = "J" + D / "jam/a", Squish = "S" + D / "sq/b";
  // With nobody holding a file even the strictest request, writing while denying all, finds the
  // base free. An empty spec also counts as not locked rather than as an error.
  EXPECT_FALSE(IsBaseLocked(CurrentEnv(), Jam, kAccessWrite, kDenyAll));
  EXPECT_FALSE(IsBaseLocked(CurrentEnv(), "", kAccessWrite, kDenyAll));
  {
    // Only .jlr is held, yet the whole JAM base counts as locked. The holder denies writing, so
    // the caller's own deny mode makes no difference.
    tShareHolder Holder(D / "jam/a.jlr", kAccessReadWrite | kDenyWrite);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_TRUE(IsBaseLocked(CurrentEnv(), Jam, kAccessWrite, kDenyAll));   // the /rename test
    EXPECT_TRUE(IsBaseLocked(CurrentEnv(), Jam, kAccessWrite, kDenyNone));  // a writer is refused too
  }
  {
    tShareHolder Holder(D / "sq/b.sqd", kAccessRead | kDenyNone);
    ASSERT_TRUE(Holder.Holding());
    // Denying all conflicts with a holder that merely reads; denying none does not, because this
    // holder lets others write.
    EXPECT_TRUE(IsBaseLocked(CurrentEnv(), Squish, kAccessWrite, kDenyAll));
    EXPECT_FALSE(IsBaseLocked(CurrentEnv(), Squish, kAccessWrite, kDenyNone));  // /notifyarea may share it
  }
  {
    tShareHolder Holder(D / "x.pkt", kAccessRead | kDenyAll);
    ASSERT_TRUE(Holder.Holding());
    // Here the holder denies everything, so even a request that denies nothing is refused.
    EXPECT_TRUE(IsBaseLocked(CurrentEnv(), "P" + D / "x.pkt", kAccessWrite, kDenyNone));
    tShareHolder MsgHolder(D / "net/1.msg", kAccessRead | kDenyAll);
    // A *.msg folder is reported free although one of its messages is held with deny all, so a
    // false result for this type does not mean that each file in it can be opened.
    EXPECT_FALSE(IsBaseLocked(CurrentEnv(), "F" + D / "net", kAccessWrite, kDenyAll));
  }
  // The Squish holder went with its block, and the earlier tests themselves left nothing open that
  // would refuse a deny-all request.
  EXPECT_FALSE(IsBaseLocked(CurrentEnv(), Squish, kAccessWrite, kDenyAll));
  {
    // A peer changing the base holds a record lock on byte 0 of its header file:
    // a writer waits for it, a reader does not.
    tShareHolder Peer(D / "sq/b.sqd", 0, tShareHolder::hwByteLock);
    ASSERT_TRUE(Peer.Holding());
    EXPECT_TRUE(IsBaseLocked(CurrentEnv(), Squish, kAccessWrite, kDenyNone));
    EXPECT_FALSE(IsBaseLocked(CurrentEnv(), Squish, kAccessRead, kDenyNone));
    // The lock belongs to the Squish base's file alone, so a writer of the JAM base is not held
    // up.
    EXPECT_FALSE(IsBaseLocked(CurrentEnv(), Jam, kAccessWrite, kDenyNone));
  }
}

}  // namespace

}  // namespace torv
