// The run sequence of tApplication: construction, Run, the dispatch of the
// command-line switches, Abort and the end-of-run steps; the entry point's run
// and the emergency exit.
#include "app/application.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include "app/area_database_format.h"
#include "app/busy_flag.h"
#include "app/config_set_store.h"
#include "app/host_path_note.h"
#include "app/jobs.h"
#include "app/product.h"
#include "msgbase/base_kinds.h"
#include "app/rewrite_record.h"
#include "platform/clock.h"
#include "areas/chosen_areas.h"
#include "areas/fastecho_areas.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/folder_cache.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "regex/regex.h"
#include "util/atomic_file.h"
#include "util/crash_report.h"
#include "util/dates.h"
#include "util/error.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::string_view kControlFileName = "torv.ctl";
// The environment variable that names the control file.
constexpr std::string_view kControlFileVariable = "TORV_CTL";

// The system configuration folder the entry point was built with; empty: none.
// Plain characters: a global with a destructor would take one more of the C
// library's exit-handler slots, and the next function-local static made during
// a run would then allocate a new block of them, which the sanitizer build's
// leak check counts.
char SystemConfigFolder[kShortStringMax + 1] = "";

// A switch and its job; the two with an area tag take the next argument.
// The rows are in matching order; the usage text lists them in its own. A job
// with no place in the usage text (UsageLine 0) is listed by --help only.
struct tJob {
  std::string_view Switch;  // upper-cased
  void (*Plain)(tJobContext&);
  void (*WithTag)(tJobContext&, tShortString);
  int UsageLine;            // the job's place in the usage text, from 1; 0 none
  bool InSynopsis;          // named on the usage text's first line
  std::string_view Help;    // what the usage text says the job does
  // What the argument WithTag takes must be: null takes anything, also none.
  bool (*ArgumentOk)(std::string_view);
  std::string_view ArgName;  // how --help names the argument
};

bool GivenArgument(std::string_view Arg) { return !Arg.empty(); }
// A number of days: decimal digits, not 0.
bool PositiveDays(std::string_view Arg) {
  if (Arg.empty() || Arg.size() > 6) return false;
  bool NonZero = false;
  for (const char C : Arg) {
    if (C < '0' || C > '9') return false;
    NonZero = NonZero || C != '0';
  }
  return NonZero;
}

const tJob kJobs[] = {
    {"/UNLINK", nullptr, &Unlink, 5, false,
     "unlink area or set up it to passthrough if have downlinks", nullptr, {}},
    {"/LINK", nullptr, &Link, 6, false, "link to area or set up it to local base if passthrough", nullptr, {}},
    {"/SCAN", &Scan, nullptr, 1, true, "scan netmail for uplink's areafix messages", nullptr, {}},
    {"/KILLPASSIVE", &KillPassive, nullptr, 2, true, "remove passive areas from fastecho.cfg", nullptr, {}},
    {"/RENAME", &Rename, nullptr, 3, true, "rename areas using ctl", nullptr, {}},
    {"/CHECKKILLED", &CheckKilled, nullptr, 4, false, "check and remove killed areas in fastecho.cfg", nullptr, {}},
    {"/NOTIFYLINKS", &NotifyLinks, nullptr, 7, false, "notify downlinks about killed areas", nullptr, {}},
    {"/NOTIFYAREA", &NotifyAreaJob, nullptr, 8, false, "post list of killed areas to local area", nullptr, {}},
    // Not in the usage text (line 0): the area chores, and /check.
    {"/KILL", nullptr, &KillMask, 0, false, "kill every area whose tag matches MASK", &GivenArgument, "MASK"},
    {"/KILLLIST", nullptr, &KillList, 0, false, "kill every area FILE lists (- reads standard input)",
     &GivenArgument, "FILE"},
    {"/UNLINKLONELY", &UnlinkLonely, nullptr, 0, false, "drop and kill pass-through areas no downlink reads",
     nullptr, {}},
    {"/KILLIDLE", nullptr, &KillIdle, 0, false, "kill areas whose newest message is more than DAYS days old",
     &PositiveDays, "DAYS"},
    {"/ECHOLIST", &EchoListJob, nullptr, 0, false, "kill areas an uplink's EchoList no longer names", nullptr, {}},
    // No job of the table's kind: Run gives it the whole command line
    // (tApplication::Check).
    {"/CHECK", nullptr, nullptr, 0, false,
     "check torv.ctl, fastecho.cfg, the database, the templates and the paths; change nothing", nullptr, {}},
};

// A switch or option and what --help says of it.
struct tHelpLine {
  std::string_view Switch;
  std::string_view Help;
};

// The switches that change the whole run (TakeModifiers).
const tHelpLine kModifierHelp[] = {
    {"/dryrun", "preview: the jobs run, nothing on disk changes"},
    {"/showpasswords", "with /dryrun: show AreaFix passwords in the preview"},
};

// The arguments that only print and end the run, each the only argument.
const tHelpLine kInfoHelp[] = {
    {"--help", "this text (alone)"},
    {"--version", "the version (alone)"},
};

// Lines "switch - help;", the switches padded to one width.
std::string HelpLines(const std::vector<tHelpLine>& Lines) {
  std::size_t Width = 0;
  for (const tHelpLine& L : Lines) Width = std::max(Width, L.Switch.size());
  std::string Text;
  for (const tHelpLine& L : Lines) {
    std::string Switch(L.Switch);
    Switch.resize(Width, ' ');
    Text += Switch + " - " + std::string(L.Help) + ";\r\n";
  }
  return Text;
}

// A switch as the usage text writes it: in lower case.
std::string UsageSwitch(std::string_view Switch) {
  std::string S(Switch);
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

const tJob* FindJob(std::string_view Arg) {
  tShortString Up = UpStr(Arg);
  for (const tJob& J : kJobs) {
    if (Up == J.Switch) return &J;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string_view> JobSwitches() {
  std::vector<std::string_view> Switches;
  for (const tJob& J : kJobs) Switches.push_back(J.Switch);
  return Switches;
}

std::string UsageText() {
  std::vector<const tJob*> Lines;
  std::size_t Width = 0;
  for (const tJob& J : kJobs) {
    if (J.UsageLine == 0) continue;
    Lines.push_back(&J);
    Width = std::max(Width, J.Switch.size());
  }
  std::sort(Lines.begin(), Lines.end(), [](const tJob* A, const tJob* B) { return A->UsageLine < B->UsageLine; });
  std::string Text = "usage: torv.exe";
  for (const tJob* J : Lines) {
    if (J->InSynopsis) Text += " [" + UsageSwitch(J->Switch) + "]";
  }
  Text += "\r\n";
  for (const tJob* J : Lines) {
    std::string Switch = UsageSwitch(J->Switch);
    Switch.resize(Width, ' ');
    Text += Switch + " - " + std::string(J->Help) + ";\r\n";
  }
  return Text;
}

std::string HelpText() {
  std::string Text = UsageText() + "\r\n";
  std::vector<tHelpLine> Lines(std::begin(kModifierHelp), std::end(kModifierHelp));
  std::deque<std::string> Switches;  // what the lines of jobs point into
  for (const tJob& J : kJobs) {
    if (J.UsageLine != 0) continue;
    std::string Switch = UsageSwitch(J.Switch);
    if (!J.ArgName.empty()) Switch += " " + std::string(J.ArgName);
    Lines.push_back({Switches.emplace_back(Switch), J.Help});
  }
  Lines.insert(Lines.end(), std::begin(kInfoHelp), std::end(kInfoHelp));
  Text += HelpLines(Lines);
  Text += "\r\n";
  Text += "torv.ctl: the file TORV_CTL names; without it torv.ctl in the current\r\n";
  if (const tShortString System = SystemControlFile(); !System.empty()) {
    Text += "folder, beside torv, then [" + System.str() + "]. See torv(1), torv.ctl(5).\r\n";
  } else {
    Text += "folder, then beside torv. See torv(1), torv.ctl(5).\r\n";
  }
  return Text;
}

std::string VersionText() { return std::string(kProductName) + " " + std::string(kLongVersion) + "\r\n"; }

std::string_view WhatToPrint(std::string* Text) {
  if (ArgumentCount() != 1) return {};
  const std::string_view Arg = Argument(1);
  if (Arg == "--version") {
    *Text = VersionText();
  } else if (Arg == "--help") {
    *Text = BannerText() + HelpText();
  } else {
    return {};
  }
  return Arg;
}

void SetSystemConfigFolder(std::string_view Dir) {
  const std::size_t N = Dir.copy(SystemConfigFolder, kShortStringMax);
  SystemConfigFolder[N] = '\0';
}

tShortString SystemControlFile() {
  if (SystemConfigFolder[0] == '\0') return {};
  tShortString Path(SystemConfigFolder);
  if (Path.back() != '/') Path += '/';
  Path += "torv/";
  Path += kControlFileName;
  return Path;
}

std::string BannerText() {
  return "\r\n" + std::string(kProductName) + " v" + std::string(kVersion) + "\r\n" + std::string(kCredit) + "\r\n";
}

tApplication::tLeakBaseline::tLeakBaseline() { ResetLeakBaseline(); }

namespace {

// A plain pointer: an object with a destructor would take a place in the
// exit-function list, whose growth during a run the leak check counts.
tAreaConfigFactory AreaConfigFactory = nullptr;

}  // namespace

void SetAreaConfigFactory(tAreaConfigFactory Factory) { AreaConfigFactory = Factory; }

tApplication::tApplication(tEnv& Env)
    : Config(AreaConfigFactory != nullptr ? AreaConfigFactory() : std::make_unique<tChosenAreas>()),
      Queue(Env, RunLog, RunOptions),
      Sink(Env, RunLog, Queue),
      BusyFlag(Env),
      Context(Env, *this, RunOptions, *Config, RunLog, Queue, Sink, KilledAreas, NotifyLists, ControlPath) {}

tApplication::~tApplication() {
  BusyFlag.Release();
  RegClearCache();
  ClearDriveMap();  // the control file's table belongs to this run
  ReleaseFolderCache();
  // The members (lists, the model, the log) are released after this body; the
  // leak check follows in RunApplication.
}

void tApplication::Run() {
  WriteBanner();
  TakeModifiers();
  if (Mode.DryRun) ConsoleWriteLine(kDryRunNote);
  if (Arguments.empty()) {
    ConsoleWrite(UsageText());
    Abort(1);
  }
  if (Mode.ShowPasswords && !Mode.DryRun) {
    // Not a preview: asking to see passwords must not start a real run.
    Log("wrong key [/showpasswords] in command line! it goes with /dryrun only", 2);
    Abort(200);
  }
  if (std::any_of(Arguments.begin(), Arguments.end(), [](const tShortString& Arg) { return UpStr(Arg) == "/CHECK"; })) {
    Mode.CheckOnly = true;
    // Alone: beside another job it would seem to vouch for that job's run.
    if (Arguments.size() > 1 || Mode.DryRun) {
      // The first argument beside the /check taken; else the /dryrun.
      tShortString Other = "/dryrun";
      bool Taken = false;
      for (const tShortString& Arg : Arguments) {
        if (!Taken && UpStr(Arg) == "/CHECK") {
          Taken = true;
          continue;
        }
        Other = Arg;
        break;
      }
      Log("wrong key [" + Other + "] in command line!", 2);
      Log("/check runs alone: give it no other argument", 2);
      Abort(200);
    }
    Check();
    return;
  }
  tShortString CtlPath = LocateControlFile();
  ControlPath = CtlPath;
  ConsoleWrite("loading config file...");
  if (ReadControlFile(CtlPath)) {
    ConsoleWriteLine("cannot read config [" + CtlPath + "]");
    Abort(255);
  }
  if (State.ControlFileMistakes > 0) {
    // Nothing is taken or changed yet: no busy flag, no database, no base.
    Log(IntToStr(State.ControlFileMistakes) + (State.ControlFileMistakes == 1 ? " mistake" : " mistakes") + " in [" + CtlPath +
            "]; no job is run until it is mended",
        2);
    Abort(251);
  }
  if (Options().FastEchoConfig.empty()) {
    ConsoleWriteLine("");
    Log(NoConfigurationLine(CtlPath), 2);
    Abort(251);
  }
  ConsoleWriteLine(" done!");
  CheckChoreArguments();
  if (const tShortString Trouble = ExecutableDirectoryTrouble(Context.Env); !Trouble.empty()) {
    // The database and templates named without a folder are then taken from
    // the current folder instead of torv's.
    Log(Trouble + "; files beside torv are looked for in the current folder", 2);
  }
  CheckStop();
  State.StartTime = WallClockNs(Context.Env);
  LoadFastEchoConfig();
  HoldBusyFlag();
  // What is stored at the end is read only now: the flag's holder may have
  // changed fastecho.cfg while this run waited.
  ReloadFastEchoConfig();
  RemoveLeftovers();
  LoadDataBase();
  RepairFromJournal();
  Config->ClearChanged();
  Dispatch();
}

void tApplication::Abort(std::uint8_t Code) {
  State.Aborted = true;
  Log("... aborted!", 2);
  // The busy flag stays until Finish has stored the database and put back
  // what the run moved.
  throw tAbortRun{Code};
}

void tApplication::CheckStop() {
  FlushOutput();
  if (!StopRequested(Context.Env)) return;
  State.Stopped = true;
  Log("stop requested by signal [" + IntToStr(StopSignal(Context.Env)) + "]", 2);
  Abort(255);
}

void tApplication::WriteBanner() { ConsoleWrite(BannerText()); }

tShortString tApplication::LocateControlFile() {
  // A file the environment names is the only one: falling back to another
  // would run on a configuration the caller did not choose.
  if (const std::optional<std::string> Named = EnvironmentVariable(kControlFileVariable.data());
      Named && !Named->empty()) {
    if (Named->size() > kShortStringMax) {
      ConsoleWriteLine(std::string(kControlFileVariable) + " names a path longer than " +
                       std::to_string(kShortStringMax) + " characters");
      Abort(255);
    }
    const tShortString Path(*Named);
    if (FileExists(Context.Env, Path)) return Path;
    ConsoleWriteLine("configuration file [" + Path + "] is NOT found");
    ConsoleWriteLine(std::string("it is the file ") + std::string(kControlFileVariable) +
                     " names; no other place is tried");
    Abort(255);
  }
  if (FileExists(Context.Env, kControlFileName)) return tShortString(kControlFileName);
  tShortString Beside = ExecutableDirectory(Context.Env) + kControlFileName;
  if (FileExists(Context.Env, Beside)) return Beside;
  const tShortString System = SystemControlFile();
  if (FileExists(Context.Env, System)) return System;
  ConsoleWriteLine("configuration file [" + Beside + "] is NOT found");
  // Why the path beside the executable is a guess, if it is one.
  const tShortString Trouble = ExecutableDirectoryTrouble(Context.Env);
  if (!Trouble.empty()) ConsoleWriteLine(Trouble);
  tShortString Also = "nor is [" + tShortString(kControlFileName) + "] in the current folder";
  if (!System.empty()) Also += ", nor [" + System + "]";
  ConsoleWriteLine(Also + " (" + tShortString(kControlFileVariable) + " may name another)");
  Abort(255);
}

void tApplication::TakeModifiers() {
  Arguments.clear();
  for (int I = 1; I <= ArgumentCount(); ++I) {
    const tShortString Arg(Argument(I));
    const tShortString Up = UpStr(Arg);
    if (Up == "/DRYRUN") {
      Mode.DryRun = true;
    } else if (Up == "/SHOWPASSWORDS") {
      Mode.ShowPasswords = true;
    } else {
      Arguments.push_back(Arg);
    }
  }
  // The jobs do not know a dry run: the queue and the sink do what it does.
  if (Mode.DryRun) {
    Queue.Preview();
    Sink.Preview(Mode.ShowPasswords);
  }
}

void tApplication::Dispatch() {
  const std::size_t Count = Arguments.size();
  for (std::size_t I = 0; I < Count; ++I) {
    CheckStop();
    const tShortString Arg = Arguments[I];
    const tJob* Job = FindJob(Arg);
    if (Job == nullptr) {
      Log("wrong key [" + Arg + "] in command line!", 2);
      Abort(200);
    }
    if (Job->WithTag != nullptr) {
      tShortString Tag;
      if (I + 1 < Count) Tag = Arguments[++I];
      Job->WithTag(Context, Tag);
    } else if (Job->Plain != nullptr) {
      Job->Plain(Context);
    }
  }
  CheckStop();
}

void tApplication::CheckChoreArguments() {
  // Walked as Dispatch walks them; an unknown argument is left to Dispatch.
  const std::size_t Count = Arguments.size();
  for (std::size_t I = 0; I < Count; ++I) {
    const tJob* Job = FindJob(Arguments[I]);
    if (Job == nullptr || Job->WithTag == nullptr) continue;
    const bool Given = I + 1 < Count;
    if (Job->ArgumentOk != nullptr && (!Given || !Job->ArgumentOk(Arguments[I + 1].view()))) {
      const tShortString Shown = Given ? Arguments[I] + " " + Arguments[I + 1] : Arguments[I];
      Log("wrong key [" + Shown + "] in command line!", 2);
      Log(Arguments[I] + " takes " +
              (Job->ArgumentOk == &PositiveDays ? tShortString("a number of days above 0")
                                                : tShortString(Job->ArgName)) +
              " after it; nothing was done",
          2);
      Abort(200);
    }
    if (Given) ++I;
  }
}

void tApplication::DropAgedKilledAreas() {
  const std::int64_t Now = NowUnix(Context.Env);
  KilledAreas.RemoveIf([&](const tKilledArea& A) {
    return std::llabs(Now - static_cast<std::int64_t>(A.KillTime)) >= Options().DenyCreateTime;
  });
}

// ---- steps that work on the FastEcho model and the area database ----

namespace {

// The line after "cannot store [...]": the system's reason when a system
// call failed (not when the store was refused).
tShortString WhyNotStored(tEnv& Env, const tShortString& Path, const tError& Error) {
  tShortString Why = "[" + Path + "]" + HostPathNote(Env, Path) + " is kept as it was";
  if (Error.Code > 0) Why += tShortString("; writing its new contents failed: ") + std::strerror(Error.Code);
  return Why;
}

}  // namespace

void tApplication::LoadFastEchoConfig() {
  Log("loading [" + Options().FastEchoConfig + "]...", 2);
  // After an interrupted in-place rewrite the file may be half new, half old;
  // the copy of the old one names the same busy flag and loads for certain.
  const tShortString Copy = InPlaceCopyName();
  const tShortString& From = IsPlainFile(Context.Env, Copy) ? Copy : Options().FastEchoConfig;
  if (!IsPlainFile(Context.Env, From) || Config->Load(Context.Env, From)) {
    Log("cannot load [" + Options().FastEchoConfig + "]", 2);
    Log(WhyNotLoaded(From), 2);
    Abort(254);
  }
  Log("success!", 2);
}

tShortString tApplication::WhyNotLoaded(const tShortString& Path) const {
  if (Path.empty()) return NoConfigurationLine(ControlPath);
  const tShortString Named = "[" + Path + "]" + HostPathNote(Context.Env, Path);
  if (!FileExists(Context.Env, Path)) return Named + ": no such file";
  if (!IsPlainFile(Context.Env, Path)) return Named + ": not a plain file";
  return Named + ": " + Config->ErrorText();
}

void tApplication::ReloadFastEchoConfig() {
  // A store of several files killed after its record is finished first.
  if (!Mode.DryRun) {
    if (const tShortString Why = FinishConfigSet(Context.Env, ConfigSetRecordName()); !Why.empty()) {
      Log("cannot finish the store of [" + Options().FastEchoConfig + "] an earlier run began", 2);
      Log(Why, 2);
      Abort(254);
    }
  }
  const tShortString Flag = Config->BusyFlagName();
  const tShortString Copy = InPlaceCopyName();
  tShortString From = Options().FastEchoConfig;
  std::string Old;
  if (IsPlainFile(Context.Env, Copy)) {
    // Only what the interrupted rewrite can have left is put back: a file
    // rewritten since (by FastEcho, by the sysop) is nobody's to overwrite.
    std::string Now;
    const bool NowExists = IsPlainFile(Context.Env, Options().FastEchoConfig);
    if (ReadWholeFile(Context.Env, Copy, kAccessRead + kDenyNone, std::string::npos, &Old) ||
        (NowExists && ReadWholeFile(Context.Env, Options().FastEchoConfig, kAccessRead + kDenyNone, std::string::npos, &Now))) {
      Log("cannot read [" + Copy + "] and [" + Options().FastEchoConfig + "] to restore the one from the other", 2);
      Abort(254);
    }
    if (!LeftByInterruptedRewrite(Now, NowExists, Old)) {
      Log("![" + Options().FastEchoConfig +
              "] has changed since its rewrite in place was interrupted; neither it nor [" + Copy + "] is touched",
          2);
      Log("to keep [" + Options().FastEchoConfig + "] as it is, remove [" + Copy +
              "]; to go back to the file before the rewrite, put [" + Copy + "] in its place; then run again",
          2);
      Abort(254);
    }
  }
  if (IsPlainFile(Context.Env, Copy) && Mode.DryRun) {
    Log("!would restore [" + Options().FastEchoConfig + "] from [" + Copy + "]: its rewrite in place was interrupted",
        2);
    RunLog.Summary().Repairs.push_back("restore [" + Options().FastEchoConfig + "] from [" + Copy + "]");
    From = Copy;  // what a real run would load
  } else if (IsPlainFile(Context.Env, Copy)) {
    Log("!restoring [" + Options().FastEchoConfig + "] from [" + Copy + "]: its rewrite in place was interrupted", 2);
    if (ReplaceFileContents(Context.Env, Options().FastEchoConfig, Old)) {
      Log("cannot restore [" + Options().FastEchoConfig + "] from [" + Copy + "]", 2);
      Abort(254);
    }
    // A copy that stayed would be put back again by the next run, over what
    // this run stores.
    if (DeleteUnheldFile(Context.Env, Copy) || FileExists(Context.Env, Copy)) {
      Log("cannot remove [" + Copy + "]", 2);
      Abort(254);
    }
    (void)DeleteUnheldFile(Context.Env, RewriteRecordName());  // without the copy it means nothing
  } else if (!Mode.DryRun && IsPlainFile(Context.Env, RewriteRecordName())) {
    // Left by a run killed before it made the copy, or after it removed it.
    (void)DeleteUnheldFile(Context.Env, RewriteRecordName());
  }
  if (!IsPlainFile(Context.Env, From) || Config->Load(Context.Env, From)) {
    Log("cannot load [" + Options().FastEchoConfig + "]", 2);
    Log(WhyNotLoaded(Options().FastEchoConfig), 2);
    Abort(254);
  }
  if (UpStr(Config->BusyFlagName()) != UpStr(Flag)) {
    Log("[" + Options().FastEchoConfig + "] now names another busy flag [" + Config->BusyFlagName() + "]", 2);
    Abort(254);
  }
}

bool tApplication::LeftByInterruptedRewrite(const std::string& Now, bool NowExists, const std::string& Old) {
  if (!NowExists) return false;  // the rewrite never removes the file
  std::string Record, New;
  if (IsPlainFile(Context.Env, RewriteRecordName()) &&
      !ReadWholeFile(Context.Env, RewriteRecordName(), kAccessRead + kDenyNone, std::string::npos, &Record) &&
      DecodeRewriteRecord(Record, &New)) {
    return LeftByRewrite(Now, Old, New);
  }
  // A copy without its record (an earlier release made it, or the record is
  // damaged) tells only the old bytes: the file is the old one, or cut short
  // within it. Anything else may be the rewrite's, or another program's.
  return Now.size() <= Old.size() && Old.compare(0, Now.size(), Now) == 0;
}

namespace {

// What a run writes into a flag that counts by its existence: its process id,
// as hpt writes its own, by which a later run (or hpt) knows a flag whose
// maker is gone.
std::string ExistenceFlagText(int Pid) { return std::to_string(Pid) + "\n"; }

// Whether Text is the flag of a process that is gone (it no longer runs, or
// its id is this process's own, come back after a reboot). An empty flag, as
// crashmail's LOCK makes, or one holding anything else is never stale.
bool LeftByGoneRun(tEnv& Env, std::string_view Text) {
  if (Text.size() < 2 || Text.back() != '\n' || Text.size() > 11) return false;
  std::int64_t Pid = 0;
  for (char C : Text.substr(0, Text.size() - 1)) {
    if (C < '0' || C > '9') return false;
    Pid = Pid * 10 + (C - '0');
  }
  if (Pid <= 0 || Pid > std::numeric_limits<int>::max()) return false;
  return Pid == ProcessId(Env) || !ProcessExists(Env, static_cast<int>(Pid));
}

// Makes the flag Path holding this process's id, whole at once: written under
// a temporary name (of the kind the start-up sweep knows) and given its own,
// which must be new; where the file system cannot do that (vfat, SMB shares)
// it is created in place, exclusively. 0 when made, EEXIST when a flag is
// there, else the error.
int PlaceExistenceFlag(tEnv& Env, const tShortString& Path) {
  const std::string Text = ExistenceFlagText(ProcessId(Env));
  const tShortString Temp =
      JustPathName(Path) + "." + JustFileName(Path) + "." + IntToStr(ProcessId(Env)) + ".0.tmp";
  (void)RemoveFile(Env, Temp);  // one a run of this same process id left (before a reboot)
  tFile New;
  if (New.CreateNew(Env, Temp, kAccessWrite + kDenyNone)) return New.Error() != EEXIST ? New.Error() : EIO;
  const bool Written = !New.Write(Text.data(), Text.size()) && !New.Sync();
  New.Close();
  const int Placed = Written ? PlaceNewFile(Env, Temp, Path) : EIO;
  (void)RemoveFile(Env, Temp);
  if (Placed != ENOTSUP) return Placed;
  tFile InPlace;
  if (InPlace.CreateNew(Env, Path, kAccessWrite + kDenyNone)) return InPlace.Error();
  // A flag left empty by a failed write still keeps the tosser out.
  (void)(InPlace.Write(Text.data(), Text.size()) || InPlace.Sync());
  return 0;
}

}  // namespace

bool tApplication::MakeExistenceFlag(const tShortString& Path) {
  // hpt and crashmail are busy while their flag exists, whoever holds it
  // open: the flag is made new, never taken over from a tosser that runs,
  // and one whose process is gone (a killed run's) is the only stale one.
  tEnv& Env = Context.Env;
  const std::uint32_t Start = MillisecondCounter(Env);
  bool Said = false;
  for (;;) {
    (void)MakeDirectoriesOf(Env, Path);
    const int Placed = PlaceExistenceFlag(Env, Path);
    if (Placed == 0) return true;
    if (Placed != EEXIST) return false;
    std::string Held;
    if (IsPlainFile(Env, Path) && !ReadWholeFile(Env, Path, kAccessRead + kDenyNone, 64, &Held) &&
        LeftByGoneRun(Env, Held) && !RemoveFile(Env, Path)) {
      Log("busy flag [" + Path + "] left by a process that is gone is taken over", 1);
      continue;
    }
    if (!Said) {
      Log("busy flag [" + Path + "] exists: the tosser is busy, waiting...", 1);
      Said = true;
    }
    if (MillisecondCounter(Env) - Start >= kBusyFlagWaitMs) {
      Log("busy flag [" + Path + "] is held by another process!", 2);
      Abort(255);
    }
    if (SleepUnlessStopped(Env, tBusyFlagLock::kPollMs)) {
      CheckStop();
      Abort(255);
    }
  }
}

void tApplication::HoldBusyFlag() {
  const tShortString Path = Config->BusyFlagName();
  if (Path.empty()) {
    // hpt without a LockFile line: nothing keeps the tosser out meanwhile.
    Log("[" + Options().FastEchoConfig + "] names no busy flag (lock file); the run goes on without one", 2);
    return;
  }
  if (Mode.DryRun && !DirExists(Context.Env, JustPathName(Path))) {
    // A real run makes the folder; a dry run makes nothing that stays.
    Log("busy flag [" + Path + "] is not taken: its folder does not exist", 1);
    return;
  }
  const bool Existence = Config->BusyWhileFlagExists();
  // A flag that counts by its existence is made new here (a tosser's is never
  // opened), then held as FastEcho's is.
  const bool Made = Existence && MakeExistenceFlag(Path);
  const auto OnWait = [&] { Log("busy flag [" + Path + "] is held by another process, waiting...", 1); };
  const tBusyFlagTake Took =
      Existence && !Made ? bftFailed : BusyFlag.Take(Path, kBusyFlagWaitMs, OnWait, Existence);
  switch (Took) {
    case bftHeld:
      Log("busy flag [" + Path + "] is held by another process!", 2);
      Abort(255);
    case bftStopped:
      CheckStop();
      Abort(255);
    case bftFailed:
      // As before the flag existed: the run goes on without one. A file that
      // is there is another program's (or a read-only mount's), so the end
      // of the run leaves it.
      Log("cannot create busy flag [" + Path + "]", 2);
      Context.LogHostPath(Path);
      ForgetBusyFlag();
      return;
    case bftTaken:
      break;
  }
  // Removed where it was made, not where the DOS path spells it.
  RememberBusyFlag(Context.Env, Path, BusyFlag.Holding() ? std::string_view(BusyFlag.HeldPath()) : std::string_view());
}

void tApplication::SettleInPlaceCopy(const tShortString& Copy) {
  // A copy that stays would make the next run put its bytes back over the file now stored, whose
  // changes this run's erases and moves already follow; so when it cannot be
  // removed it takes the stored bytes, and a restore from it changes nothing.
  if (!DeleteUnheldFile(Context.Env, Copy) && !FileExists(Context.Env, Copy)) {
    (void)DeleteUnheldFile(Context.Env, RewriteRecordName());  // without the copy it means nothing
    return;
  }
  std::string Now;
  if (!ReadWholeFile(Context.Env, Options().FastEchoConfig, kAccessRead + kDenyNone, std::string::npos, &Now) &&
      !ReplaceFileContents(Context.Env, Copy, Now)) {
    Log("cannot remove [" + Copy + "]; it now holds [" + Options().FastEchoConfig + "] as stored", 2);
    return;
  }
  Log("cannot remove [" + Copy + "]: remove it before the next run, which would put it back as [" +
          Options().FastEchoConfig + "]",
      2);
  RunLog.MarkIncomplete();
}

bool tApplication::StoreFastEchoConfig() {
  FlushOutput();
  bool NotAtomic = false;  // said before the rewrite starts
  // The new files first, whole; fastecho.cfg is the first of them.
  const std::vector<tStagedFile> Staged = Config->Stage(Options().FastEchoConfig);
  // A model whose edits left every byte as it was has nothing to store.
  if (Staged.empty()) return false;
  if (Staged.size() > 1) {
    // Several files (a main file and those it includes): all new or all old.
    const tConfigSetResult R = StoreConfigSet(Context.Env, Staged, ConfigSetRecordName());
    if (!R.Failed) return false;
    Log("cannot store [" + Options().FastEchoConfig + "]", 2);
    Log("[" + R.File + "]" + HostPathNote(Context.Env, R.File) + ": " + ErrorText(R.Error), 2);
    if (R.Unsettled) {
      Log("[" + ConfigSetRecordName() + "] is kept: the next run finishes the store", 2);
      return false;
    }
    return true;
  }
  // An in-place rewrite that is cut short leaves a file that is neither the old
  // nor the new one: a copy of the old one, made first, restores it.
  tReplaceOptions Replace;
  const tShortString Copy = InPlaceCopyName();
  Replace.BeforeInPlace = [&](const std::string& HostPath) {
    std::string Old;
    unsigned Mode = 0600;
    if (ReadWholeFile(Context.Env, HostPath, kAccessRead + kDenyNone, std::string::npos, &Old) ||
        GetPermissions(Context.Env, HostPath, &Mode)) {
      return true;
    }
    tReplaceOptions CopyOptions;
    CopyOptions.AllowInPlace = false;
    CopyOptions.NewFileMode = static_cast<int>(Mode & 0777);
    // The record of the new image first: once the copy exists, the next run
    // can tell what this rewrite leaves from a file rewritten after it.
    const tShortString Record = RewriteRecordName();
    if (FileExists(Context.Env, Copy) ||
        ReplaceFileContents(Context.Env, Record, EncodeRewriteRecord(Staged.front().Bytes), nullptr, CopyOptions)) {
      Log("cannot write [" + Record + "], so [" + Options().FastEchoConfig + "] is not rewritten in place", 2);
      return true;
    }
    if (ReplaceFileContents(Context.Env, Copy, Old, nullptr, CopyOptions)) {
      Log("cannot write [" + Copy + "], so [" + Options().FastEchoConfig + "] is not rewritten in place", 2);
      return true;
    }
    State.InPlaceCopyMade = true;
    Log("rewriting [" + Options().FastEchoConfig + "] in place, not atomically; the old file is kept in [" + Copy + "]",
        2);
    return false;
  };
  tError StoreError;
  bool Failed = Staged.empty();  // a model that cannot give its file stores nothing
  for (std::size_t I = 0; I < Staged.size() && !Failed; ++I) {
    // A folder that cannot be made fails the write, which reports it.
    if (!JustPathName(Staged[I].Path).empty()) (void)MakeDirectoriesOf(Context.Env, Staged[I].Path);
    Failed = I == 0 ? ReplaceFileContents(Context.Env, Staged[I].Path, Staged[I].Bytes, &NotAtomic, Replace, &StoreError)
                    : ReplaceFileContents(Context.Env, Staged[I].Path, Staged[I].Bytes, nullptr, {}, &StoreError);
  }
  if (State.InPlaceCopyMade) {
    // A rewrite that failed half-way is undone from the copy at once when that
    // works, else by the next run.
    std::string Old;
    if (!Failed) {
      SettleInPlaceCopy(Copy);
    } else if (!ReadWholeFile(Context.Env, Copy, kAccessRead + kDenyNone, std::string::npos, &Old) &&
               !ReplaceFileContents(Context.Env, Options().FastEchoConfig, Old)) {
      SettleInPlaceCopy(Copy);
    }
  }
  if (Failed) {
    Log("cannot store [" + Options().FastEchoConfig + "]", 2);
    Log(WhyNotStored(Context.Env, Options().FastEchoConfig, StoreError), 2);
    return true;
  }
  return false;
}

void tApplication::LoadDataBase() {
  tKilledAreaList Killed;
  tNotifyLists Notify;
  if (FileExists(Context.Env, Options().DataBaseName)) {
    if (IsPlainFile(Context.Env, Options().DataBaseName) && FileSize(Context.Env, Options().DataBaseName) > kDatabaseMax) {
      Log("invalid database [" + Options().DataBaseName + "]. you must remove it!", 2);
      Log("[" + Options().DataBaseName + "]" + HostPathNote(Context.Env, Options().DataBaseName) + ": it is larger than " +
              IntToStr(kDatabaseMax >> 20) + " MiB, more than any database of torv holds",
          2);
      Abort(252);
    }
    std::string Bytes;
    if (!IsPlainFile(Context.Env, Options().DataBaseName) || ReadWholeFile(Context.Env, Options().DataBaseName, kAccessRead + kDenyNone,
                                                              static_cast<std::size_t>(kDatabaseMax), &Bytes)) {
      Log("cannot read database [" + Options().DataBaseName + "]", 2);
      Context.LogHostPath(Options().DataBaseName);
      Abort(252);
    }
    // A damaged file is refused like one of another program: it stays as it
    // is, and nothing is stored over it.
    if (const tDatabaseRead Read = DecodeDatabase(Bytes, Killed, Notify); Read != tDatabaseRead::drOk) {
      Log("invalid database [" + Options().DataBaseName + "]. you must remove it!", 2);
      Log("[" + Options().DataBaseName + "]" + HostPathNote(Context.Env, Options().DataBaseName) + ": " +
              (Read == tDatabaseRead::drBadSignature ? "it does not start with \"toRV\", so it is no database of torv"
                                                     : "it is cut short or damaged"),
          2);
      Abort(252);
    }
  }
  UseDataBase(std::move(Killed), std::move(Notify));
}

void tApplication::UseDataBase(tKilledAreaList Killed, tNotifyLists Notify) {
  KilledAreas = std::move(Killed);
  NotifyLists = std::move(Notify);
  State.DataBaseRead = true;
}

bool tApplication::StoreDataBase() {
  if (Mode.DryRun) return false;  // the end of the run says it would store it
  FlushOutput();
  bool NotAtomic = false;
  tError StoreError;
  if (ReplaceFileContents(Context.Env, Options().DataBaseName, EncodeDatabase(KilledAreas, NotifyLists), &NotAtomic, {},
                          &StoreError)) {
    Log("cannot store [" + Options().DataBaseName + "]", 2);
    Log(WhyNotStored(Context.Env, Options().DataBaseName, StoreError), 2);
    return true;
  }
  if (NotAtomic) Log("rewrote [" + Options().DataBaseName + "] in place, not atomically", 2);
  return false;
}

// ---- entry point ----

int RunApplication() {
  // These print and end before anything is read.
  if (std::string Text; !WhatToPrint(&Text).empty()) {
    ConsoleWrite(Text);
    FlushOutput();
    return 0;
  }
  int Code = 0;
  {
    tApplication App(CurrentEnv());  // the one place a run picks its platform
    try {
      App.Run();
    } catch (const tAbortRun& A) {
      Code = A.Code;
    }
    Code = App.Finish(Code);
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

tShortString ExecutableDirectoryTrouble(tEnv& Env) {
  if (!JustPathName(ExecutablePath(Env)).empty()) return {};
  const std::string Why = ExecutablePathTrouble(Env);
  return "the folder of torv is unknown: " + (Why.empty() ? std::string("it was started without a name") : Why);
}

tShortString ExecutableDirectory(tEnv& Env) {
  tShortString Dir = JustPathName(ExecutablePath(Env));
  if (!Dir.empty() && Dir.back() != '/' && Dir.back() != '\\') Dir += '/';
  return Dir;
}

}  // namespace torv
