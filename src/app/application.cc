// The run sequence of tApplication: construction, Run, the dispatch of the
// command-line switches, Abort and the end-of-run steps; the entry point's run
// and the emergency exit.
#include "app/application.h"

#include <cstdlib>
#include <string>

#include "app/busy_flag.h"
#include "app/product.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/folder_cache.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "regex/regex.h"
#include "util/atomic_file.h"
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
  // Both stores are attempted whatever the other's outcome; "done!" follows
  // only a store that succeeded.
  bool Failed = false;
  if (KilledAreas) {
    DropAgedKilledAreas();
    Failed = StoreDataBase();
  }
  // A stop request is taken only at safe points, where the model matches what
  // the jobs already did to base files (moved by /rename, deleted with an area):
  // the record of that is kept, or FastEcho would point at bases that moved.
  if (!Aborted || (Stopped && ConfigChanged)) {
    if (ConfigChanged) {
      Log("storing [" + FastEchoConfig + "]... ", 2);
      if (StoreFastEchoConfig()) {
        Failed = true;
      } else {
        if (!CreateFlag.empty()) CreateEmptyFile(CreateFlag);
        Log("done!", 2);
      }
    } else {
      Log("no need to store [" + FastEchoConfig + "] because it have no changes.", 2);
    }
  }
  if (Failed && StoreFailed != nullptr) *StoreFailed = true;
  if (!BusyFlagRemoved) RemoveBusyFlag();
  BusyFlag.Release();
  RegClearCache();
  ReleaseFolderCache();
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
  FlushOutput();
  if (!StopRequested()) return;
  Stopped = true;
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
  if (!IsPlainFile(FastEchoConfig) || Config.Load(FastEchoConfig)) {
    Log("cannot load [" + FastEchoConfig + "]", 2);
    Abort(254);
  }
  Log("success!", 2);
}

void tApplication::HoldBusyFlag() {
  const tShortString Path = Config.BusyFlagName();
  tBusyFlagTake Took = BusyFlag.Take(Path, kBusyFlagWaitMs, [&] {
    Log("busy flag [" + Path + "] is held by another process, waiting...", 1);
  });
  switch (Took) {
    case bftHeld:
      Log("busy flag [" + Path + "] is held by another process!", 2);
      Abort(255);
    case bftStopped:
      CheckStop();
      Abort(255);
    case bftFailed:
      // As before the flag existed: the run goes on without one.
      Log("cannot create busy flag [" + Path + "]", 2);
      break;
    case bftTaken:
      break;
  }
  RememberBusyFlag(Path);
}

bool tApplication::StoreFastEchoConfig() {
  FlushOutput();
  bool NotAtomic = false;
  if (Config.Store(FastEchoConfig, &NotAtomic)) {
    Log("cannot store [" + FastEchoConfig + "]", 2);
    return true;
  }
  if (NotAtomic) Log("rewrote [" + FastEchoConfig + "] in place, not atomically", 2);
  return false;
}

void tApplication::LoadDataBase() {
  auto Killed = std::make_unique<tKilledAreaList>();
  auto Notify = std::make_unique<tNotifyLists>();
  if (FileExists(DataBaseName)) {
    std::string Bytes;
    if (!IsPlainFile(DataBaseName) ||
        ReadWholeFile(DataBaseName, kAccessRead + kDenyNone, std::string::npos, &Bytes)) {
      Log("cannot read database [" + DataBaseName + "]", 2);
      Abort(252);
    }
    // A damaged file is refused like one of another program: it stays as it
    // is, and nothing is stored over it.
    if (DecodeDatabase(Bytes, *Killed, *Notify) != tDatabaseRead::drOk) {
      Log("invalid database [" + DataBaseName + "]. you must remove it!", 2);
      Abort(252);
    }
  }
  KilledAreas = std::move(Killed);
  NotifyLists = std::move(Notify);
}

bool tApplication::StoreDataBase() {
  FlushOutput();
  bool NotAtomic = false;
  if (ReplaceFileContents(DataBaseName, EncodeDatabase(*KilledAreas, *NotifyLists), &NotAtomic)) {
    Log("cannot store [" + DataBaseName + "]", 2);
    return true;
  }
  if (NotAtomic) Log("rewrote [" + DataBaseName + "] in place, not atomically", 2);
  return false;
}

// ---- entry point ----

int RunApplication() {
  int Code = 0;
  bool StoreFailed = false;
  try {
    tApplication App;
    App.StoreFailed = &StoreFailed;
    App.Run();
  } catch (const tAbortRun& A) {
    Code = A.Code;
  }
  // A store that failed at the end of the run outweighs every other outcome:
  // what the run did is not on disk.
  if (StoreFailed) Code = 254;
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
