// tStream: line endings, the 255 and 65534 cuts, the sticky status, and mixed
// reads, writes and seeks through a small buffer.
#include "util/stream.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// Runs tStream over memory texts and scratch files, comparing what comes back with what was put
// in. Calls return true on failure, so ASSERT_FALSE guards each step that later ones rely on. The
// helper here gathers lines until ReadLine returns true; the end of the text counts as such a
// failure, so it leaves the stream in stReadError with an empty last line. A stream must have its
// status reset before it is used again after that.
std::vector<std::string> ReadAllLines(tStream& S) {
  std::vector<std::string> Lines;
  tShortString L;
  while (!ReadLine(S, L)) Lines.push_back(L.str());
  EXPECT_TRUE(L.empty());
  EXPECT_EQ(S.Status(), stReadError);
  return Lines;
}

TEST(ReadLineTest, EndsLinesAtCrLfCrLfAndLfCr) {
  const std::string Long(300, 'x');
  // Two end bytes make one end only when they differ: CR LF LF is a pair plus a lone LF, so an
  // empty line lies between "a" and "b". An end after the last line adds no empty line.
  const struct {
    const char* What;
    std::string Text;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"CR", "a\rb\r", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"LF CR", "a\n\rb\n\r", {"a", "b"}},
      {"CR CR is an empty line", "a\r\rb", {"a", "", "b"}},
      {"CR LF LF", "a\r\n\nb", {"a", "", "b"}},
      {"LF CR LF", "a\n\r\nb", {"a", "", "b"}},
      {"no end at the last line", "abc", {"abc"}},
      {"empty", "", {}},
      {"long line cut", Long + "\r\nz", {std::string(255, 'x'), "z"}},
  };
  tScratchDir D;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    tStream Mem;
    Mem.InitMemory(CurrentEnv(), C.Text);
    EXPECT_EQ(ReadAllLines(Mem), C.Lines);
    // A 2-byte buffer puts every CR LF pair across a refill.
    PutFile(D / "t.txt", C.Text);
    tStream File;
    // The file was created as t.txt, so this open also depends on a name lookup that ignores case.
    ASSERT_FALSE(File.Init(CurrentEnv(), D / "T.TXT", kStreamOpen + kAccessRead + kDenyNone, 2));
    EXPECT_EQ(ReadAllLines(File), C.Lines);
  }
}

TEST(ReadLineTest, LongLinesKeep65534Characters) {
  tStream S;
  // Of the 70000 characters, 65534 are kept and the other 4466 are skipped up to the first CR LF.
  // The second CR LF is then an empty line.
  S.InitMemory(CurrentEnv(), std::string(70000, 'y') + "\r\n\r\nz");
  std::string T;
  EXPECT_FALSE(ReadLongLine(T, S));
  EXPECT_EQ(T, std::string(65534, 'y'));
  EXPECT_FALSE(ReadLongLine(T, S));
  EXPECT_EQ(T, "");
  EXPECT_FALSE(ReadLongLine(T, S));
  EXPECT_EQ(T, "z");
  EXPECT_TRUE(ReadLongLine(T, S));
}

TEST(ReadLineTest, StopRequestEndsALongLine) {
  tFakeEnv Env;
  tStream S;
  S.InitMemory(Env, std::string(1 << 20, 'x') + "\r\nnext");
  Env.RequestStop(SIGTERM);
  tShortString L;
  EXPECT_TRUE(ReadLine(S, L));
  EXPECT_EQ(S.Status(), stReadError);
  EXPECT_EQ(S.ErrorInfo(), EINTR);
  EXPECT_LT(S.Tell(), 1u << 20);  // not read to its end
  // Both the request and the status must be cleared: a pending stop would end the next read too,
  // and Seek fails while an error is set.
  Env.RequestStop(0);
  S.ResetStatus();
  ASSERT_FALSE(S.Seek(0));
  EXPECT_EQ(ReadAllLines(S), (std::vector<std::string>{std::string(255, 'x'), "next"}));
}

TEST(StreamTest, StatusIsStickyUntilReset) {
  tStream S;
  S.InitMemory(CurrentEnv(), "abc");
  // The question marks show that a short read writes zeros over the two bytes it could not supply.
  char Buf[5] = {'?', '?', '?', '?', '?'};
  EXPECT_TRUE(S.Read(Buf, 5));
  EXPECT_EQ(std::string(Buf, 5), std::string("abc\0\0", 5));
  EXPECT_EQ(S.Status(), stReadError);
  EXPECT_TRUE(S.Write("x", 1));  // ignored while the status is set
  EXPECT_TRUE(S.Seek(0));
  EXPECT_EQ(S.Text(), "abc");
  S.ResetStatus();
  EXPECT_EQ(S.Status(), stOk);
  // Writing three bytes from offset 1 replaces "bc" and lengthens the text by one.
  ASSERT_FALSE(S.Seek(1));
  ASSERT_FALSE(S.Write("XYZ", 3));
  EXPECT_EQ(S.Text(), "aXYZ");

  tScratchDir D;
  tStream Missing;
  EXPECT_TRUE(Missing.Init(CurrentEnv(), D / "none", kStreamOpen + kAccessRead, 4096));
  EXPECT_EQ(Missing.Status(), stInitError);
  EXPECT_EQ(Missing.ErrorInfo(), ENOENT);
  EXPECT_TRUE(Missing.Init(CurrentEnv(), D / "none", 0x1234, 4096));
  EXPECT_EQ(Missing.Status(), stInitError);

  WriteText(nullptr, "nothing", "\r\n");  // no stream: no effect
}

TEST(StreamTest, MixesWritesReadsAndSeeksThroughASmallBuffer) {
  tScratchDir D;
  {
    tStream S;
    ASSERT_FALSE(S.Init(CurrentEnv(), D / "Mixed.dat", kStreamCreate + kAccessReadWrite + kDenyWrite, 4));
    WriteText(&S, "hello world", "\r\n");
    // Eleven letters and the two-byte line end; the size has to include bytes still waiting in the
    // 4-byte buffer.
    EXPECT_EQ(S.Size(), 13);
    ASSERT_FALSE(S.Seek(6));
    char Buf[5];
    ASSERT_FALSE(S.Read(Buf, 5));
    EXPECT_EQ(std::string(Buf, 5), "world");
    ASSERT_FALSE(S.Seek(0));
    WriteLongLine(&S, "J", "");
    tShortString L;
    EXPECT_FALSE(ReadLine(S, L));  // reads on from the position after the write
    EXPECT_EQ(L, "ello world");
    // Cutting at 5 leaves "Jello", so the next write lands at offset 5 and the position becomes 6.
    ASSERT_FALSE(S.Seek(5));
    ASSERT_FALSE(S.Truncate());
    WriteText(&S, "!", "");
    EXPECT_EQ(S.Tell(), 6u);
    EXPECT_EQ(S.Status(), stOk);
  }  // the destructor writes what is pending
  EXPECT_EQ(GetFile(D / "Mixed.dat"), "Jello!");

  tStream Append;
  ASSERT_FALSE(Append.Init(CurrentEnv(), D / "mixed.dat", kStreamOpen + kAccessWrite + kDenyNone, 512));
  ASSERT_FALSE(Append.Seek(static_cast<std::uint64_t>(Append.Size())));
  WriteText(&Append, "\r\nmore", "\r\n");
  // The stream is still open when the file is read back, so no destructor has written the pending
  // bytes yet.
  ASSERT_FALSE(Append.Flush());
  EXPECT_EQ(GetFile(D / "Mixed.dat"), "Jello!\r\nmore\r\n");
}

}  // namespace

}  // namespace torv
