// fecfg: FastEcho's fastecho.cfg as readable text and back. "fecfg dump CFG"
// writes the text of a configuration to standard output, "fecfg build TEXT CFG"
// makes a configuration from such a text.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fecfg/config_text.h"
#include "fecfg/fastecho_config.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "util/atomic_file.h"
#include "util/files.h"

using namespace torv;

namespace {

// A text larger than this describes no fastecho.cfg.
constexpr std::size_t kMaxText = std::size_t{1} << 30;

// These become the exit code of the process: 1 for a command line that does not fit, 2 for work
// that failed; success is 0.
constexpr int kUsageError = 1;
constexpr int kFailed = 2;

// Writes to standard error, because standard output may be redirected to receive the text of a
// dump. Returning the code lets callers leave with one statement.
int Usage() {
  std::fputs(
      "usage: fecfg dump [--show-passwords] CFG\n"
      "       fecfg build [--force] TEXT|- CFG\n"
      "dump writes the text of the fastecho.cfg CFG to standard output (AreaFix passwords\n"
      "masked unless --show-passwords); a build of it gives the file back byte for byte.\n"
      "build makes CFG from the text TEXT (\"-\": standard input); an existing CFG is\n"
      "replaced only with --force. A masked password is taken from the node with the same\n"
      "address in the CFG replaced; one that CFG cannot give is refused.\n\n",
      stderr);
  std::fputs(ConfigTextHelp(), stderr);
  return kUsageError;
}

int Fail(const std::string& Why) {
  std::fprintf(stderr, "fecfg: %s\n", Why.c_str());
  return kFailed;
}

int Dump(tEnv& Env, const std::vector<std::string_view>& Args, bool ShowPasswords) {
  if (Args.size() != 1) return Usage();
  const std::string Path(Args[0]);
  tFastEchoConfig Config;
  // The test for a plain file comes first and skips the load when it fails. ErrorText is then
  // empty, and the message below goes without a reason.
  if (!IsPlainFile(Env, Path) || Config.Load(Env, Path)) {
    return Fail("cannot load " + Path + (Config.ErrorText().empty() ? "" : ": " + Config.ErrorText().str()));
  }
  const std::string Text = DumpConfigText(Config, ShowPasswords);
  // fwrite may only fill the buffer of stdout, so a full disk can show up as late as the flush.
  // Without that check a lost text could end with exit code 0.
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0) {
    return Fail("cannot write the text");
  }
  return 0;
}

// CFG is written last, after the text has been read, built into an image and loaded back as a
// test, so a failure in any of these steps leaves it untouched.
int Build(tEnv& Env, const std::vector<std::string_view>& Args, bool Force) {
  if (Args.size() != 2) return Usage();
  const std::string TextPath(Args[0]), CfgPath(Args[1]);
  std::string Text;
  if (TextPath == "-" ? ReadStandardInput(kMaxText, &Text)
                      : !IsPlainFile(Env, TextPath) || ReadWholeFile(Env, TextPath, kAccessRead + kDenyNone, kMaxText, &Text)) {
    return Fail("cannot read " + TextPath);
  }
  // Masked AreaFix passwords come from the file the build replaces.
  tFastEchoConfig Target;
  // A CFG that is missing or does not load is no failure at this point: the reason is kept in Why
  // and the build goes on without a Config.
  tPasswordSource Passwords;
  Passwords.Name = CfgPath;
  if (!FileExists(Env, CfgPath)) {
    Passwords.Why = CfgPath + " does not exist to take it from";
  } else if (!IsPlainFile(Env, CfgPath) || Target.Load(Env, CfgPath)) {
    Passwords.Why = CfgPath + " does not load (" +
                    (Target.ErrorText().empty() ? std::string("not a file") : Target.ErrorText().str()) +
                    "), so it cannot be taken from there";
  } else {
    // Passwords holds only a pointer, so Target has to outlive the BuildConfigImage call.
    Passwords.Config = &Target;
  }
  std::string Image, Error;
  if (BuildConfigImage(Text, &Image, &Error, Passwords)) return Fail(TextPath + ": " + Error);
  // What torv could not load is no use to write.
  tFastEchoConfig Check;
  if (Check.LoadImage(Image)) return Fail(TextPath + ": the text makes no loadable fastecho.cfg: " + Check.ErrorText().str());
  if (Force ? ReplaceFileContents(Env, CfgPath, Image) : WriteNewFile(Env, CfgPath, Image)) {
    // Existence is looked at after the failed write, only to choose the message; it is
    // WriteNewFile that has to refuse an existing file.
    if (!Force && FileExists(Env, CfgPath)) return Fail(CfgPath + " exists; --force replaces it");
    return Fail("cannot write " + CfgPath);
  }
  return 0;
}

int Run(tEnv& Env, int Argc, char** Argv) {
  if (Argc < 2) return Usage();
  const std::string_view Command = Argv[1];
  bool Force = false, ShowPasswords = false;
  std::vector<std::string_view> Args;
  // Options may stand before or after the file names. One that belongs to the other command, as in
  // "dump --force", matches neither of the first two tests and ends in Usage. A lone "-" is kept
  // as an argument, since build reads it as standard input.
  for (int I = 2; I < Argc; ++I) {
    const std::string_view A = Argv[I];
    if (A == "--force" && Command == "build") {
      Force = true;
    } else if (A == "--show-passwords" && Command == "dump") {
      ShowPasswords = true;
    } else if (A.size() > 1 && A[0] == '-' && A != "-") {
      return Usage();
    } else {
      Args.push_back(A);
    }
  }
  if (Command == "dump") return Dump(Env, Args, ShowPasswords);
  if (Command == "build") return Build(Env, Args, Force);
  return Usage();
}

}  // namespace

int main(int Argc, char** Argv) {
  // Turns an exception such as a failed allocation into a message and exit code 2 instead of an
  // abrupt end.
  try {
    return Run(CurrentEnv(), Argc, Argv);  // the one place the tool picks its platform
  } catch (const std::exception& E) {
    return Fail(std::string("out of resources: ") + E.what());
  }
}
