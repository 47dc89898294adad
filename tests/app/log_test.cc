// tLog: the file line layout and level marks, the three modes, the 255 cut,
// the blank line between runs and the console echo.
#include "app/log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "support/scratch_dir.h"
#include "util/strings.h"
#include "support/fake_env.h"

namespace torv {

namespace {

const tLocalTime kNow{2001, 3, 7, 21, 5, 9, 0};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { Env.SetLocalNow(kNow); }
  tInstalledFakeEnv Env;
  tScratchDir Dir;
};

TEST_F(LogTest, ModesFilterLevelsAndLinesCarryMarkTimeAndName) {
  struct tCase {
    tLogMode Mode;
    const char* File;
    const char* Screen;
  };
  const tCase Cases[] = {
      {lmDebug, ". 07 Mar 21:05:09 TORV detail\r\n? 07 Mar 21:05:09 TORV info\r\n! 07 Mar 21:05:09 TORV done!\r\n",
       "detail\r\ninfo\r\ndone!\r\n"},
      {lmNormal, "? 07 Mar 21:05:09 TORV info\r\n! 07 Mar 21:05:09 TORV done!\r\n", "info\r\ndone!\r\n"},
      {lmCalm, "! 07 Mar 21:05:09 TORV done!\r\n", "done!\r\n"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Mode));
    std::string Path = Dir / ("mode" + std::to_string(C.Mode) + ".log");
    testing::internal::CaptureStdout();
    {
      tLog L(CurrentEnv(), Path, "TORV", C.Mode);
      L.Write("detail", 0);
      L.Write("info", 1);
      L.Write("done!", 2);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), C.Screen);
    EXPECT_EQ(ReadFileBytes(Path), C.File);
  }
}

TEST_F(LogTest, FileLineIsCutAt255ButTheScreenShowsTheWholeText) {
  std::string Text(255, 'x');
  Text[254] = 'E';
  std::string Path = Dir / "cut.log";
  testing::internal::CaptureStdout();
  {
    tLog L(CurrentEnv(), Path, "TORV", lmDebug);
    L.Write(Text, 2);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Text + "\r\n");
  EXPECT_EQ(ReadFileBytes(Path), "! 07 Mar 21:05:09 TORV " + Text.substr(0, 255 - 23) + "\r\n");
}

TEST_F(LogTest, RunsAreSeparatedByOneBlankLineAndDirectoriesAreMade) {
  std::string Path = Dir / "logs/deep/torv.log";
  testing::internal::CaptureStdout();
  {
    tLog L(CurrentEnv(), Path, "TORV", lmCalm);
    L.Write("first", 2);
  }
  EXPECT_EQ(ReadFileBytes(Path), "! 07 Mar 21:05:09 TORV first\r\n");
  {
    tLog L(CurrentEnv(), Path, "TORV", lmCalm);
    L.Write("second", 2);
  }
  {
    tLog L(CurrentEnv(), Path, "TORV", lmCalm);  // a run that logs nothing still leaves its blank line
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFileBytes(Path),
            "! 07 Mar 21:05:09 TORV first\r\n\r\n! 07 Mar 21:05:09 TORV second\r\n\r\n");
}

TEST_F(LogTest, TwoRunsAppendingToOneLogKeepEveryLineOfBoth) {
  // A run that waited for the busy flag logs into the file the holder is still
  // writing: each writes at the end of the file as it is then.
  const std::string Path = Dir / "torv.log";
  const std::string Mark = "! 07 Mar 21:05:09 TORV ";
  testing::internal::CaptureStdout();
  {
    tLog Holder(CurrentEnv(), Path, "TORV", lmCalm);
    Holder.Write("holder 1", 2);
    Holder.Flush();
    tLog Waiter(CurrentEnv(), Path, "TORV", lmCalm);  // its blank line goes after the holder's line
    Waiter.Write("waiter 1", 2);
    Waiter.Flush();
    Holder.Write("holder 2", 2);
    Holder.Flush();
    Waiter.Write("waiter 2", 2);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFileBytes(Path), Mark + "holder 1\r\n\r\n" + Mark + "waiter 1\r\n" + Mark + "holder 2\r\n" + Mark +
                                     "waiter 2\r\n");
}

TEST_F(LogTest, LinesWaitInTheBufferUntilTheNextFlushPoint) {
  const std::string Path = Dir / "torv.log";
  std::string All;
  testing::internal::CaptureStdout();
  {
    tLog L(CurrentEnv(), Path, "TORV", lmCalm);
    for (int I = 0; I < 8000; ++I) {  // several buffers' worth
      L.Write("line " + IntToStr(I), 2);
      All += "! 07 Mar 21:05:09 TORV line " + std::to_string(I) + "\r\n";
    }
    const std::string Early = ReadFileBytes(Path);
    EXPECT_LT(Early.size(), All.size());
    EXPECT_EQ(Early, All.substr(0, Early.size()));
    EXPECT_TRUE(Early.empty() || Early.back() == '\n') << "only whole lines go out";
    // A run killed here loses at most the buffer.
    EXPECT_GE(Early.size() + tLog::kBufferSize, All.size());
    FlushOutput();  // a safe point of the run
    EXPECT_EQ(ReadFileBytes(Path), All);
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(LogTest, UnopenableLogStillEchoesToTheScreen) {
  PutFile(Dir / "file", "x");
  testing::internal::CaptureStdout();
  {
    tLog L(CurrentEnv(), Dir / "file/torv.log", "TORV", lmDebug);
    L.Write("still shown", 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still shown\r\n");
}

}  // namespace

}  // namespace torv
