// tApplication: the one application object. It runs the sequence of a run:
// the control file, fastecho.cfg, the busy flag, the area database and the
// repair of a killed run, the jobs named on the command line (each handed the
// job context), then the stores and the commit queue's work after them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/area_database.h"
#include "app/busy_flag_lock.h"
#include "app/commit_queue.h"
#include "app/job_context.h"
#include "app/message_sink.h"
#include "app/options.h"
#include "app/run_journal.h"
#include "app/run_log.h"
#include "app/string_lists.h"
#include "areas/area_config.h"
#include "platform/env.h"
#include "util/short_string.h"

namespace torv {

// Exit code of a run that did its jobs but could not do all it was asked: an
// AreaFix request that could not be written, a /link whose base could not be
// made, a base a repair or undo found at both of its paths.
inline constexpr std::uint8_t kExitIncomplete = 253;

// The first line of a dry run, on the console after the banner and in the log.
inline constexpr std::string_view kDryRunNote =
    "dry run: nothing is written, moved or deleted; what the run would write is shown instead";

// Thrown by tApplication::Abort and caught by the entry point only: unwinding
// destroys every object a job holds before the run is finished with Code. It is
// not a std::exception, so a handler for those does not swallow it.
struct tAbortRun {
  std::uint8_t Code;
};

class tApplication {
 public:
  // Env is the platform the whole run works on: every part of the run, and
  // every job, reaches the system through it.
  explicit tApplication(tEnv& Env);
  ~tApplication();
  tApplication(const tApplication&) = delete;
  tApplication& operator=(const tApplication&) = delete;

  // Banner, control file, FastEcho configuration, busy flag, database, then the
  // jobs of the command line in order.
  void Run();
  // The end of every run, called once by the entry point after Run returned or
  // aborted with Code (0 when it returned): stores the area database, then
  // fastecho.cfg; only once both are on disk has the commit queue erase the
  // bases and delete the scanned messages the jobs queued. A run that did not
  // store fastecho.cfg moves the bases it moved back instead. Then removes the
  // busy flag. The result is the exit code. A dry run only says what it would
  // store, erase and delete, and prints its summary last.
  [[nodiscard]] int Finish(int Code);
  // Level 0 detail, 1 information, 2 progress, changes and errors.
  void Log(const tShortString& Text, std::int8_t Level) { RunLog.Write(Text, Level); }
  // Logs "... aborted!" and unwinds to the entry point, which finishes the run
  // (Finish) and ends the process with Code.
  [[noreturn]] void Abort(std::uint8_t Code);
  // A safe point: when SIGINT, SIGTERM or SIGHUP arrived, the run aborts with 255.
  void CheckStop();

  // The options torv.ctl set; they do not change once read.
  const tOptions& Options() const { return RunOptions; }
  // Takes O as the run's options, as ReadControlFile does with what it read
  // (and a test with options of its own), before anything uses them.
  void UseOptions(tOptions O);
  // Takes the area database's lists, as LoadDataBase does with what it read
  // (and a test with lists of its own); the end of the run stores them.
  void UseDataBase(tKilledAreaList Killed, tNotifyLists Notify);
  // The tosser's configuration: fastecho.cfg, unless a test installed another
  // model (SetAreaConfigFactory). It also tells whether a job changed it.
  tAreaConfig& Areas() { return *Config; }
  // The log, the dry run's summary and whether work was left undone.
  tRunLog& Report() { return RunLog; }
  // What the jobs are handed.
  tJobContext& Jobs() { return Context; }
  const tShortString& ControlFile() const { return ControlPath; }
  int ControlFileMistakes() const { return State.ControlFileMistakes; }

  // Steps of Run.
  void WriteBanner();
  // Takes /dryrun and /showpasswords (in any letter case, anywhere) out of the
  // command line into the run's modifiers; the rest is the job arguments.
  void TakeModifiers();
  // The control file's path: the file TORV_CTL names, else torv.ctl in the
  // current folder, beside the executable, then SystemControlFile(); aborts
  // with 255 when there is none.
  tShortString LocateControlFile();
  // Reads the options (UseOptions) and creates the log; true on failure (the file is
  // missing or unreadable). Reports every mistake of the file (a line that is
  // no keyword, a value its keyword does not take, a pattern that cannot work,
  // a wrong DriveMap) and counts them in ControlFileMistakes: the run then
  // ends before its first job.
  [[nodiscard]] bool ReadControlFile(const tShortString& Path);
  // Loads fastecho.cfg (or, after an interrupted in-place rewrite, the copy of
  // the old file); aborts with 254 when it cannot be loaded.
  void LoadFastEchoConfig();
  // The line after "cannot load [...]": which file and what is wrong with it.
  tShortString WhyNotLoaded(const tShortString& Path) const;
  // With the busy flag held: restores fastecho.cfg from the copy of an
  // interrupted in-place rewrite, then loads it again, as the flag's holder may
  // have changed it meanwhile. Aborts with 254 when it no longer loads or names
  // another busy flag.
  void ReloadFastEchoConfig();
  // With the busy flag held, before the first job: removes the temporary files
  // a killed store left, and puts the base files back in line with fastecho.cfg
  // as a killed run's journal says.
  void RemoveLeftovers();
  void RepairFromJournal();
  // Waits up to kBusyFlagWaitMs while another process holds the flag, then
  // aborts with 255; otherwise takes the flag and holds it for the run.
  void HoldBusyFlag();
  // For a tosser busy while its flag exists: waits up to kBusyFlagWaitMs for
  // the flag to go (one whose process is gone is taken over), then makes
  // it new; aborts with 255 while it stays. False when no flag can be made.
  [[nodiscard]] bool MakeExistenceFlag(const tShortString& Path);
  // Aborts with 252 for a file that is not a database of this tool.
  void LoadDataBase();
  // The end-of-run stores; true on failure, which has been logged.
  [[nodiscard]] bool StoreDataBase();
  [[nodiscard]] bool StoreFastEchoConfig();
  // Removes the copy of fastecho.cfg an in-place rewrite kept, once the file
  // it saved is back or the new one is whole.
  void SettleInPlaceCopy(const tShortString& Copy);
  // The journal beside the area database, and the copy of fastecho.cfg made
  // before it is rewritten in place.
  tShortString JournalName() const { return Queue.JournalName(); }
  tShortString InPlaceCopyName() const { return Options().DataBaseName + ".cfgcopy"; }
  // The record of the new image an in-place rewrite writes (app/rewrite_record.h).
  tShortString RewriteRecordName() const { return Options().DataBaseName + ".cfgnew"; }
  // The record of a store of several configuration files (app/config_set_store.h).
  tShortString ConfigSetRecordName() const { return Options().DataBaseName + ".cfgset"; }
  // Whether fastecho.cfg, Now, is what the interrupted in-place rewrite whose
  // copy holds Old can have left (judged by the rewrite record, or without
  // one, for a copy of an earlier release, by Old alone).
  bool LeftByInterruptedRewrite(const std::string& Now, bool NowExists, const std::string& Old);
  // Aborts with 200 when a chore's switch lacks its argument or /killidle's
  // DAYS is no positive number; run before anything is done.
  void CheckChoreArguments();
  // Runs every argument's job in command-line order; aborts with 200 on an
  // unknown argument.
  void Dispatch();
  // Drops killed-area records at least DenyCreateTime seconds old.
  void DropAgedKilledAreas();

  // /check, run alone (another argument beside it, or /dryrun: 200): reads
  // torv.ctl, fastecho.cfg, the database and the templates as a run does, and
  // shows every path with its host path and whether the jobs can write there.
  // Changes nothing (no busy flag, no log file, no store, no repair); the
  // console alone gets its report. Ends with the code a run would end with.
  void Check();

  static constexpr std::uint32_t kBusyFlagWaitMs = 60000;

 private:
  // Finish's steps.
  enum tCommit { cmStored, cmNotStored, cmFailed };
  tCommit CommitStores();
  // Whether the start-up repair may make erase E of journal J (Damaged: the
  // journal has a damaged line or is cut short): "" when it may; otherwise
  // why not, and *Settled tells whether the erase is simply no longer wanted
  // (its base is in use again) rather than refused.
  tShortString EraseRefusal(const tRunJournal& J, const tJournalErase& E, bool Damaged, bool* Settled) const;

  // Taken before any other member is built, so the leak check compares against
  // the heap as it was before the object existed.
  struct tLeakBaseline {
    tLeakBaseline();
  } LeakBaseline;

  // The switches that change the whole run.
  struct tModifiers {
    // /dryrun: every job runs on the model as it would, but nothing on disk is
    // changed (only the busy flag comes and goes, and the log is written); the
    // messages the run would write are shown, and a summary ends the run.
    bool DryRun = false;
    bool ShowPasswords = false;  // /showpasswords: a dry run shows AreaFix passwords
    // A /check run: the control file makes no log, and the end of the run
    // stores nothing.
    bool CheckOnly = false;
  };
  // How far the run got.
  struct tProgress {
    int ControlFileMistakes = 0;  // found by ReadControlFile
    bool DataBaseRead = false;    // the lists are the database's, and are stored at the end
    bool Aborted = false;
    bool Stopped = false;  // the abort came from a stop request (SIGINT, SIGTERM, SIGHUP)
    bool InPlaceCopyMade = false;
    // The run's start in nanoseconds since 1970, for telling a killed run's
    // leftovers from files in use.
    std::int64_t StartTime = 0;
  };

  tOptions RunOptions;
  const std::unique_ptr<tAreaConfig> Config;
  tRunLog RunLog;
  tCommitQueue Queue;
  tMessageSink Sink;
  tKilledAreaList KilledAreas;
  tNotifyLists NotifyLists;
  tShortString ControlPath;  // the path torv.ctl was read from
  std::vector<tShortString> Arguments;  // the command line without the modifiers
  tModifiers Mode;
  tProgress State;
  tBusyFlagLock BusyFlag;
  tJobContext Context;  // last: it refers to the members above
};

// Which area model a new tApplication holds: Factory's, or fastecho.cfg's
// when Factory is null (as before it is set). For the tests, which run the
// jobs on models of their own.
using tAreaConfigFactory = std::unique_ptr<tAreaConfig> (*)();
void SetAreaConfigFactory(tAreaConfigFactory Factory);

// What a run says of a control file that names no tosser's configuration.
tShortString NoConfigurationLine(const tShortString& ControlFile);

// The command-line switches of the job table, upper-cased, in table order.
std::vector<std::string_view> JobSwitches();
// What a run without arguments shows: the synopsis, then a line per job.
std::string UsageText();
// The empty line, the product and version, the credit: the first lines of
// every run.
std::string BannerText();
// What --help shows after the banner: the usage text, the modifiers, the jobs
// the usage text does not name, --help and --version, where torv.ctl is
// looked for.
std::string HelpText();
// The one line of --version: "Torvane 0.7.666".
std::string VersionText();
// When the command line is "--help" or "--version" alone: puts what to print
// into *Text and returns that argument; otherwise returns an empty view.
std::string_view WhatToPrint(std::string* Text);
// The system configuration folder (the entry point sets the one the build was
// configured with, /etc for the package): torv/torv.ctl there is the control
// file looked for last. Empty, as before it is set: none is looked for.
void SetSystemConfigFolder(std::string_view Dir);
// torv/torv.ctl in that folder; empty when there is none.
tShortString SystemControlFile();

// The entry point's run: builds the application, runs it, finishes it,
// destroys it, checks for leaks; the result is Finish's exit code.

int RunApplication();
// Registered with AddExitProc: after a run-time error, prints "oops..." and
// removes the busy flag. Does nothing on a normal end.
void EmergencyExit();
// The running executable's directory with a trailing separator.
tShortString ExecutableDirectory(tEnv& Env);
// Why ExecutableDirectory is empty although torv was started by a bare name
// (from the PATH, without /proc to tell the folder); empty when it is known.
tShortString ExecutableDirectoryTrouble(tEnv& Env);

}  // namespace torv
