// The crash and leak report, seen from outside: torv_probe crashes, leaks or is
// stopped on request, and the report lines, "oops...", the exit code and the
// busy flag are checked.
#include "util/crash_report.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"
#include "util/files.h"

namespace torv {

namespace {

std::string ProbeBinary() { return BuildDir() + "/torv_probe"; }

// Whole-text match where '#' stands for one decimal digit and '%' for one or
// more lower-case hexadecimal digits.
bool Matches(std::string_view Text, std::string_view Pattern) {
  // T is the read position in Text, and the pattern is walked once without backtracking. A '%'
  // takes every hexadecimal digit it meets, so the pattern must follow it with something else: "at
  // %." works because '.' is no such digit, while "%a" could never match.
  std::size_t T = 0;
  for (char P : Pattern) {
    if (P == '#') {
      if (T >= Text.size() || Text[T] < '0' || Text[T] > '9') return false;
      ++T;
    } else if (P == '%') {
      std::size_t Start = T;
      while (T < Text.size() && std::string_view("0123456789abcdef").find(Text[T]) != std::string_view::npos) ++T;
      if (T == Start) return false;
    } else {
      if (T >= Text.size() || Text[T] != P) return false;
      ++T;
    }
  }
  // Text left over after the pattern is a mismatch, so stray output behind a report fails the
  // test.
  return T == Text.size();
}

// Usable only through Matches: a plain comparison would look for the '#' signs themselves.
const std::string kStamp = "\r\n----- ##/##/##, ##:##:##\r\n";

// In the sanitizer build the sanitizers own the fatal signals and the leak
// figure; these options hand the signals back to the tool.
std::vector<std::string> ProbeEnv() {
#if defined(TORV_SANITIZE)
  // The two literals join into one variable, hence the colon that ends the first. Without
  // detect_leaks=0 the leak case could end with the sanitizer's own nonzero exit code instead of
  // 0.
  return {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
          "allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0:detect_stack_use_after_return=0"};
#else
  return {};
#endif
}

TEST(CrashReport, RunTimeErrorsReportRunExitProceduresAndEndWithTheErrorNumber) {
  struct tCase {
    const char* Mode;
    int Code;
    const char* Identifier;
  };
  const tCase Cases[] = {
      {"divzero", 200, "division by zero."},
      {"null", 216, "general protection fault."},
      {"stack", 202, "stack overflow error."},
      {"badalloc", 203, "heap overflow error."},
      {"exception", 217, "unknown error."},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Mode);
    tScratchDir Dir;
    // Every other run names the semaphore folder in capitals, as FastEcho
    // does, while the folder on disk is in small letters.
    const bool Capitals = ((&C - Cases) & 1) != 0;
    if (Capitals) PutFile(Dir / "sem/other", "");
    const std::string Flag = Dir / (Capitals ? "SEM/febusy.0" : "sem/febusy.0");
    tRunResult R = RunProgram(ProbeBinary(), {C.Mode, Flag}, Dir.Path(), ProbeEnv());
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_FALSE(FileExists(CurrentEnv(), Dir / "sem/febusy.0"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "SEM"));
    EXPECT_TRUE(Matches(R.Output, "\r\noops...\r\n" + kStamp + "hi, i'm excepted with error number " +
                                      std::to_string(C.Code) + " at %.\r\nidentifier: " + C.Identifier +
                                      "\r\nbackup your data and report to the Torvane developers!\r\n"))
        << R.Output;
    std::size_t At = R.Output.find(" at ");
    std::size_t Digits = R.Output.find('.', At) - At - 4;
    EXPECT_TRUE(Digits == 8 || Digits == 16) << R.Output;
  }
}

TEST(CrashReport, LeakLineOnlyWhenMoreHeapIsInUseThanAtTheBaseline) {
  tScratchDir Dir;
  tRunResult Leak = RunProgram(ProbeBinary(), {"leak"}, Dir.Path(), ProbeEnv());
  EXPECT_EQ(Leak.ExitCode, 0);
  // Any figure from 1000 to 1099 passes.
  EXPECT_TRUE(Matches(Leak.Output, kStamp + "memory leak is 10## byte(s).\r\n")) << Leak.Output;
  tRunResult Clean = RunProgram(ProbeBinary(), {"clean"}, Dir.Path(), ProbeEnv());
  EXPECT_EQ(Clean.ExitCode, 0);
  EXPECT_EQ(Clean.Output, "");
}

TEST(CrashReport, StopSignalEndsTheRunLikeAbortWith255) {
  for (int Sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(Sig);
    tScratchDir Dir;
    // The flag's folder named in capitals, found on disk in small letters.
    PutFile(Dir / "sem/other", "");
    const std::string Flag = Dir / "sem/febusy.0";
    tChildProcess C;
    ASSERT_TRUE(C.Start(ProbeBinary(), {"stop", Dir / "SEM/febusy.0"}, Dir.Path(), ProbeEnv()));
    ASSERT_TRUE(C.WaitForOutput("ready\r\n"));
    EXPECT_TRUE(FileExists(CurrentEnv(), Flag));
    C.SendSignal(Sig);
    tRunResult R = C.Wait();
    EXPECT_EQ(R.ExitCode, 255);
    EXPECT_EQ(R.Output, "ready\r\nstop requested by signal [" + std::to_string(Sig) + "]\r\n... aborted!\r\n");
    EXPECT_FALSE(FileExists(CurrentEnv(), Flag));
  }
}

TEST(CrashReport, ErrorNumberTexts) {
  struct tCase {
    int Code;
    const char* Text;
  };
  // Many entries sit on the edge of a known range, with the next number falling back to the
  // unknown text: 6 and 7, 12 and 13, 18 and 19, 162 and 163, 216 and 217.
  const tCase Cases[] = {
      {0, "unknown error."},          {1, "invalid function number."}, {6, "invalid file handle."},
      {7, "unknown error."},          {12, "invalid file access code."}, {13, "unknown error."},
      {15, "invalid drive number."},  {18, "no more files."},          {19, "unknown error."},
      {100, "disk read error."},      {106, "invalid numeric format."}, {107, "unknown error."},
      {150, "disk is write-protected."}, {162, "hardware failure."},   {163, "unknown error."},
      {199, "unknown error."},        {200, "division by zero."},      {211, "call to abstract method."},
      {216, "general protection fault."}, {217, "unknown error."},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Code);
    EXPECT_STREQ(RunTimeErrorText(C.Code), C.Text);
  }
}

}  // namespace

}  // namespace torv
