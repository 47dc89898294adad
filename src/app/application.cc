// The run sequence of tApplication: construction, Run, the dispatch of the
// command-line switches, Abort and the end-of-run steps; the entry point's run
// and the emergency exit.
#include "app/application.h"

#include <cstdlib>
#include <string>

#include "app/busy_flag.h"
#include "app/product.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "regex/regex.h"
#include "util/crash_report.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace {

constexpr std::string_view kUsage =
    "usage: torv.exe [/scan] [/killpassive] [/rename]\r\n"
    "/scan        - scan netmail for uplink's areafix messages;\r\n"
    "/killpassive - remove passive areas from fastecho.cfg;\r\n"
    "/rename      - rename areas using ctl;\r\n"
    "/checkkilled - check and remove killed areas in fastecho.cfg;\r\n"
    "/unlink      - unlink area or set up it to passthrough if have downlinks;\r\n"
    "/link        - link to area or set up it to local base if passthrough;\r\n"
    "/notifylinks - notify downlinks about killed areas;\r\n"
    "/notifyarea  - post list of killed areas to local area;\r\n";

constexpr std::string_view kControlFileName = "torv.ctl";

// A switch and its job; the two with an area tag take the next argument.
struct tJob {
  std::string_view Switch;  // upper-cased
  void (tApplication::*Plain)();
  void (tApplication::*WithTag)(tShortString);
};

const tJob kJobs[] = {
    {"/UNLINK", nullptr, &tApplication::Unlink},
    {"/LINK", nullptr, &tApplication::Link},
    {"/SCAN", &tApplication::Scan, nullptr},
    {"/KILLPASSIVE", &tApplication::KillPassive, nullptr},
    {"/RENAME", &tApplication::Rename, nullptr},
    {"/CHECKKILLED", &tApplication::CheckKilled, nullptr},
    {"/NOTIFYLINKS", &tApplication::NotifyLinks, nullptr},
    {"/NOTIFYAREA", &tApplication::NotifyAreaJob, nullptr},
};

const tJob* FindJob(std::string_view Arg) {
  tShortString Up = UpStr(Arg);
  for (const tJob& J : kJobs) {
    if (Up == J.Switch) return &J;
  }
  return nullptr;
}

}  // namespace

tApplication::tLeakBaseline::tLeakBaseline() { ResetLeakBaseline(); }

tApplication::tApplication() {
  MatchPatterns.reserve(16);
  MatchTemplates.reserve(16);
}

tApplication::~tApplication() {
  if (KilledAreas) {
    DropAgedKilledAreas();
    StoreDataBase();
  }
  if (!Aborted) {
    if (ConfigChanged) {
      Log("storing [" + FastEchoConfig + "]... ", 2);
      StoreFastEchoConfig();
      if (!CreateFlag.empty()) CreateEmptyFile(CreateFlag);
      Log("done!", 2);
    } else {
      Log("no need to store [" + FastEchoConfig + "] because it have no changes.", 2);
    }
  }
  if (!BusyFlagRemoved) RemoveBusyFlag();
  RegClearCache();
  // The members (lists, the model, the log) are released after this body; the
  // leak check follows in RunApplication.
}

void tApplication::Run() {
  WriteBanner();
  if (ArgumentCount() == 0) {
    ConsoleWrite(kUsage);
    Abort(1);
  }
  tShortString CtlPath = LocateControlFile();
  ConsoleWrite("loading config file...");
  if (ReadControlFile(CtlPath)) {
    ConsoleWrite("\r\n");
    ConsoleWriteLine("cannot read config [" + CtlPath + "]");
    Abort(255);
  }
  ConsoleWriteLine(" done!");
  CheckStop();
  LoadFastEchoConfig();
  HoldBusyFlag();
  LoadDataBase();
  ConfigChanged = false;
  Dispatch();
}

void tApplication::Log(const tShortString& Text, std::int8_t Level) {
  if (Logger) {
    Logger->Write(Text, Level);
  } else {
    ConsoleWriteLine(Text);
  }
}

void tApplication::Abort(std::uint8_t Code) {
  Aborted = true;
  BusyFlagRemoved = Code != 0;
  Log("... aborted!", 2);
  RemoveBusyFlag();
  throw tAbortRun{Code};
}

void tApplication::CheckStop() {
  if (!StopRequested()) return;
  Log("stop requested by signal [" + IntToStr(StopSignal()) + "]", 2);
  Abort(255);
}

void tApplication::WriteBanner() {
  tShortString Title(kProductName);
  Title += " v";
  Title += kVersion;
  ConsoleWrite("\r\n");
  ConsoleWriteLine(Title);
  ConsoleWriteLine(kCredit);
}

tShortString tApplication::LocateControlFile() {
  if (FileExists(kControlFileName)) return tShortString(kControlFileName);
  tShortString Beside = ExecutableDirectory() + kControlFileName;
  if (FileExists(Beside)) return Beside;
  ConsoleWriteLine("configuration file [" + Beside + "] is NOT found");
  Abort(255);
}

void tApplication::Dispatch() {
  const int Count = ArgumentCount();
  for (int I = 1; I <= Count; ++I) {
    CheckStop();
    tShortString Arg(Argument(I));
    const tJob* Job = FindJob(Arg);
    if (Job == nullptr) {
      Log("wrong key [" + Arg + "] in command line!", 2);
      Abort(200);
    }
    if (Job->WithTag != nullptr) {
      tShortString Tag;
      if (I < Count) Tag = Argument(++I);
      (this->*Job->WithTag)(Tag);
    } else {
      (this->*Job->Plain)();
    }
  }
  CheckStop();
}

void tApplication::DropAgedKilledAreas() {
  const std::int64_t Now = NowUnix();
  KilledAreas->RemoveIf([&](const tKilledArea& A) {
    return std::llabs(Now - static_cast<std::int64_t>(A.KillTime)) >= DenyCreateTime;
  });
}

// ---- steps that work on the FastEcho model and the area database ----

void tApplication::LoadFastEchoConfig() {
  Log("loading [" + FastEchoConfig + "]...", 2);
  if (Config.Load(FastEchoConfig)) {
    Log("cannot load [" + FastEchoConfig + "]", 2);
    Abort(254);
  }
  Log("success!", 2);
}

void tApplication::HoldBusyFlag() { TakeBusyFlag(Config.BusyFlagName()); }

void tApplication::StoreFastEchoConfig() { (void)Config.Store(FastEchoConfig); }

// Filled in with the area database's file handling: until then no database is
// loaded, KilledAreas and NotifyLists stay none and nothing is stored.
void tApplication::LoadDataBase() {}
void tApplication::StoreDataBase() {}

// ---- entry point ----

int RunApplication() {
  int Code = 0;
  try {
    tApplication App;
    App.Run();
  } catch (const tAbortRun& A) {
    Code = A.Code;
  }
  // Only here are both the application object and the abort exception gone.
  CheckLeaks();
  return Code;
}

void EmergencyExit() {
  if (!RunTimeErrorPending()) return;
  ConsoleWrite("\r\noops...\r\n");
  RemoveBusyFlag();
}

tShortString ExecutableDirectory() {
  tShortString Dir = JustPathName(ExecutablePath());
  if (!Dir.empty() && Dir.back() != '/' && Dir.back() != '\\') Dir += '/';
  return Dir;
}
