// The folder cache behind the case-blind lookup: names the tool itself adds,
// moves and removes, and names another process changes after the folder was
// listed, are resolved exactly as a fresh listing would resolve them.
#include "platform/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/folded_name_set.h"
#include "platform/fs.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Runs Change in a child process, as another program would make it.
void InOtherProcess(const std::function<bool()>& Change) {
  const pid_t Pid = fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) _exit(Change() ? 0 : 1);
  int Status = 0;
  ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
}

bool RawCreate(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT, 0644);
  return Fd >= 0 && close(Fd) == 0;
}

TEST(FolderCacheTest, LookupsFollowEveryChangeOfOursAndOfOthers) {
  // Each step changes the folder, then looks a name up; run once at full speed
  // (every change in the tick of the listing) and once with a pause before each
  // step (every stamp old enough to be trusted).
  enum tWho { wTool, wOther };
  enum tDo { dNothing, dCreate, dMove, dDelete, dReplaceFolder };
  const struct {
    tWho Who;
    tDo Do;
    const char* A;
    const char* B;
    const char* Lookup;
    const char* Found;
  } Steps[] = {
      {wTool, dNothing, "", "", "mixed.txt", "Mixed.Txt"},  // the first miss lists the folder
      {wOther, dCreate, "Late.TXT", "", "late.txt", "Late.TXT"},
      {wOther, dDelete, "Mixed.Txt", "", "MIXED.TXT", "MIXED.TXT"},
      {wTool, dCreate, "Own.Msg", "", "OWN.MSG", "Own.Msg"},
      {wTool, dMove, "Own.Msg", "Moved.Msg", "own.msg", "own.msg"},
      {wTool, dNothing, "", "", "MOVED.msg", "Moved.Msg"},
      {wTool, dDelete, "Moved.Msg", "", "moved.msg", "moved.msg"},
      {wOther, dCreate, "b.txt", "", "B.Txt", "b.txt"},
      {wOther, dCreate, "B.TXT", "", "B.Txt", "B.TXT"},  // the smallest of two
      {wTool, dDelete, "B.TXT", "", "B.Txt", "b.txt"},   // the other one stays
      {wOther, dMove, "b.txt", "C.txt", "c.TXT", "C.txt"},
      {wTool, dMove, "C.txt", "sub/D.txt", "sub/d.TXT", "sub/D.txt"},
      {wTool, dNothing, "", "", "C.TXT", "C.TXT"},
      {wTool, dMove, "Late.TXT", "LATE.txt", "late.TXT", "LATE.txt"},  // a change of case
      {wOther, dReplaceFolder, "New.Txt", "", "new.txt", "New.Txt"},
  };
  for (const int PauseMs : {0, 30}) {
    SCOPED_TRACE("pause " + std::to_string(PauseMs) + " ms");
    ReleaseFolderCache();
    tScratchDir D;
    const std::string F = D / "f";
    PutFile(F + "/Mixed.Txt", "x");
    PutFile(F + "/sub/keep", "x");
    for (const auto& S : Steps) {
      SCOPED_TRACE(std::string(S.A) + " " + S.B + " -> " + S.Lookup);
      std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
      const std::string A = F + "/" + S.A, B = F + "/" + S.B;
      if (S.Who == wTool) {
        tFile File;
        switch (S.Do) {
          case dCreate: ASSERT_FALSE(File.Create(CurrentEnv(), A, kAccessWrite + kDenyNone)); break;
          case dMove: ASSERT_EQ(RenamePath(CurrentEnv(), A, B), 0); break;
          case dDelete: ASSERT_FALSE(RemoveFile(CurrentEnv(), A)); break;
          default: break;
        }
      } else {
        InOtherProcess([&] {
          switch (S.Do) {
            case dCreate: return RawCreate(A);
            case dMove: return std::rename(A.c_str(), B.c_str()) == 0;
            case dDelete: return unlink(A.c_str()) == 0;
            case dReplaceFolder: {
              std::error_code Ec;
              std::filesystem::remove_all(F, Ec);
              return !Ec && mkdir(F.c_str(), 0755) == 0 && RawCreate(A);
            }
            default: return true;
          }
        });
      }
      EXPECT_EQ(ResolvePath(CurrentEnv(), F + "/" + S.Lookup), F + "/" + S.Found);
    }
  }
  ReleaseFolderCache();
}

TEST(FolderCacheTest, AnUnchangedFolderIsListedOnce) {
  ReleaseFolderCache();
  tScratchDir D;
  for (int I = 0; I < 300; ++I) PutFile(D / (std::to_string(I) + ".MSG"), "x");
  // Older than any tick in which a change could hide behind the stamp.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const std::size_t Before = FolderListingsForTesting();
  for (int I = 0; I < 600; ++I) {
    const std::string Name = std::to_string(I) + ".msg";
    EXPECT_EQ(ResolvePath(CurrentEnv(), D / Name), D / (I < 300 ? std::to_string(I) + ".MSG" : Name));
  }
  EXPECT_EQ(FolderListingsForTesting() - Before, 1u);
  ReleaseFolderCache();
}

TEST(FoldedNameSetTest, FindsTheSmallestSpellingAndForgetsRemovedOnes) {
  tFoldedNameSet S;
  // Enough names to grow the table several times and reuse removed slots.
  for (int I = 0; I < 5000; ++I) S.Add("n" + std::to_string(I) + ".msg");
  for (int I = 0; I < 5000; I += 2) S.Remove("n" + std::to_string(I) + ".msg");
  for (int I = 0; I < 5000; I += 4) S.Add("N" + std::to_string(I) + ".MSG");
  S.Add("n1.msg");  // already there: no second copy
  EXPECT_EQ(S.Size(), 2500u + 1250u);
  const struct {
    const char* Name;
    const char* Found;
  } Cases[] = {
      {"N1.MSG", "n1.msg"}, {"n2.msg", ""},        {"n4.msg", "N4.MSG"},
      {"n4.ms", ""},        {"N4999.Msg", "n4999.msg"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(S.FindSmallest(C.Name), C.Found);
  }
  S.Add("n4.msg");
  EXPECT_EQ(S.FindSmallest("N4.msg"), "N4.MSG");  // 'N' sorts before 'n'
  S.Remove("N4.MSG");
  EXPECT_EQ(S.FindSmallest("N4.msg"), "n4.msg");
}

}  // namespace

}  // namespace torv
