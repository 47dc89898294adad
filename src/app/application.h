// tApplication: the one application object. It holds the options of the run,
// the area model of the tosser's configuration, the log and the area database
// lists, runs the jobs named on the command line and writes back what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/area_database.h"
#include "app/busy_flag_lock.h"
#include "app/kill_plan.h"
#include "app/log.h"
#include "app/options.h"
#include "app/run_journal.h"
#include "app/run_summary.h"
#include "app/scanned_deletes.h"
#include "app/string_lists.h"
#include "areas/area_config.h"
#include "msgbase/msg_base.h"
#include "util/short_string.h"

namespace torv {

class tMacroTable;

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

// Where the notification jobs read their templates from.
struct tNoticeTemplatePaths {
  tShortString Notify;      // NotifyTemplate, for /notifylinks
  tShortString NotifyArea;  // NotifyAreaTemplate, for /notifyarea
};

class tApplication {
 public:
  tApplication();
  ~tApplication();
  tApplication(const tApplication&) = delete;
  tApplication& operator=(const tApplication&) = delete;

  // Banner, control file, FastEcho configuration, busy flag, database, then the
  // jobs of the command line in order.
  void Run();
  // The end of every run, called once by the entry point after Run returned or
  // aborted with Code (0 when it returned): stores the area database, then
  // fastecho.cfg; only once both are on disk erases the bases and deletes the
  // scanned messages the jobs queued. A run that did not store fastecho.cfg
  // moves the bases it moved back instead. Then removes the busy flag. The
  // result is the exit code. A dry run only says what it would store, erase
  // and delete, and prints its summary last.
  [[nodiscard]] int Finish(int Code);
  // Level 0 detail, 1 information, 2 progress, changes and errors.
  void Log(const tShortString& Text, std::int8_t Level);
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

  // Steps of Run.
  void WriteBanner();
  // Takes /dryrun and /showpasswords (in any letter case, anywhere) out of the
  // command line into DryRun and ShowPasswords; the rest is Arguments.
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
  // Steps wired in with the configuration model and the area database.
  // Loads fastecho.cfg (or, after an interrupted in-place rewrite, the copy of
  // the old file); aborts with 254 when it cannot be loaded.
  void LoadFastEchoConfig();
  // The line after "cannot load [...]": which file and what is wrong with it.
  tShortString WhyNotLoaded(const tShortString& Path) const;
  // After an error naming the DOS path Path: the line "[Path] (host path ...)"
  // with the host path tried (app/host_path_note.h). Nothing for other paths.
  void LogHostPath(const tShortString& Path);
  // "the netmail folder [...] of [fastecho.cfg]", for the netmail base's errors.
  tShortString NetmailFolderText() const;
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
  tShortString JournalName() const { return Options().DataBaseName + ".journal"; }
  tShortString InPlaceCopyName() const { return Options().DataBaseName + ".cfgcopy"; }
  // The record of the new image an in-place rewrite writes (app/rewrite_record.h).
  tShortString RewriteRecordName() const { return Options().DataBaseName + ".cfgnew"; }
  // Whether fastecho.cfg, Now, is what the interrupted in-place rewrite whose
  // copy holds Old can have left (judged by the rewrite record, or without
  // one, for a copy of an earlier release, by Old alone).
  bool LeftByInterruptedRewrite(const std::string& Now, bool NowExists, const std::string& Old);
  // Replaces the journal file with what the fields below say it holds
  // (durably: the file and its folder are synced), or removes it when that is
  // nothing. True on failure, which has been logged.
  [[nodiscard]] bool WriteJournal();
  // Marks planned move Index as never made (appended, not synced: a lost mark
  // only makes a repair look at a move that did not happen).
  void CancelPlannedMove(std::size_t Index);
  // Runs every argument's job in command-line order; aborts with 200 on an
  // unknown argument.
  void Dispatch();
  // Drops killed-area records at least DenyCreateTime seconds old.
  void DropAgedKilledAreas();

  // Whether the jobs must leave the area alone: not in the configuration, its
  // group not allowed by IncludeGroups / ExcludeGroups, or its tag matched by
  // an ExcludeArea pattern (a pattern too costly to decide counts as matching).
  bool IsAreaExcluded(const tShortString& Tag);

  // The jobs, called by Dispatch.
  void Scan();
  void KillPassive();
  void CheckKilled();
  void Rename();
  void Unlink(tShortString Tag);
  void Link(tShortString Tag);
  void NotifyLinks();
  void NotifyAreaJob();  // /notifyarea (the name NotifyArea is the option field)
  // /check, run alone (another argument beside it: 200): reads torv.ctl,
  // fastecho.cfg, the database and the templates as a run does, and shows every
  // path with its host path and whether the jobs can write there. Changes
  // nothing (no busy flag, no log file, no store, no repair); the console alone
  // gets its report. Ends with the code a run would end with.
  void Check();

  // ---- the area chores (app/kill_plan.h): kills planned first, then
  // checked against MaxKills, then carried out or refused whole ----
  void KillMask(tShortString Mask);     // /kill MASK
  void KillList(tShortString File);     // /killlist FILE ("-": standard input)
  void UnlinkLonely();                  // /unlinklonely
  void KillIdle(tShortString Days);     // /killidle DAYS
  void EchoListJob();                   // /echolist
  // Aborts with 200 when a chore's switch lacks its argument or /killidle's
  // DAYS is no positive number; run before anything is done.
  void CheckChoreArguments();
  // The first-sight store, read once a run when a job first needs it; false
  // (logged, the run incomplete) when the file is damaged.
  bool LoadAreaSeen();
  tShortString AreaSeenName() const { return Options().DataBaseName + ".seen"; }
  // Stores it at the end of a run that changed it (not a dry run); true on failure.
  [[nodiscard]] bool StoreAreaSeen();

  // ---- steps shared by the jobs /scan, /unlink and /link ----
  // Removes the area named Tag from the configuration when the filters allow
  // it: deletes its base (RemoveBase), queues notices for its links that are
  // not uplinks and one under AKA 0, records it as killed, and marks the
  // configuration changed.
  void KillArea(const tShortString& Tag);
  // The path RenameAreas gives area Area's base (cut to what the area record
  // holds), with Macros defining the area values; *Written receives the
  // pattern expanded with neutral area values (its own ".." components).
  tShortString RenameTarget(tMacroTable& Macros, tAreaHandle Area, tShortString* Written);
  // The base spec of a base of Kind at Path: its type character followed by
  // Path; Path alone without a kind.
  static tShortString AreaBaseSpec(const tBaseKind* Kind, std::string_view Path);
  // Queues the message base files of Area for erasing at the end of the run;
  // only an area with a base kind has files named by its path (others are
  // left alone).
  void EraseAreaBase(tAreaHandle Area);
  // Queues area Tag's base Spec for erasing once fastecho.cfg is stored.
  void QueueErase(const tShortString& Tag, const tShortString& Spec);
  // Whether a queued erase names the base of kind Type at Path.
  bool EraseQueued(char Type, std::string_view Path) const;
  // FastEcho's netmail base opened read/write, deny none; null after logging
  // "unable to open or create primary netmail base!". The messages it makes
  // get the permission bits of fastecho.cfg (less the umask) and, in a run
  // of root's, its group.
  std::unique_ptr<tMsgBase> OpenNetmailBase();
  // Writes an AreaFix request (to "AreaFix" at node Node, subject its AreaFix
  // password, one body line Line) into the netmail base; true on failure,
  // which has been logged.
  [[nodiscard]] bool SendAreaFixRequest(tNodeHandle Node, const tShortString& Line);
  // The same with a body line for each of Lines, in one netmail.
  [[nodiscard]] bool SendAreaFixRequests(tNodeHandle Node, const std::vector<tShortString>& Lines);
  // Writes Msg as a new message into Base, the base Spec, and logs the number
  // it was stored under; true when it could not be written (the callers log
  // that). A dry run shows instead the preview on standard output, with the
  // number it would take and the subject masked when it is a password
  // (Secret) and the run was not given /showpasswords; Base is not used.
  [[nodiscard]] bool WriteNewMessage(tMsgBase* Base, tMessage& Msg, const tShortString& Spec, bool Secret);

 private:
  // Taken before any other member is built, so the leak check compares against
  // the heap as it was before the object existed.
  struct tLeakBaseline {
    tLeakBaseline();
  } LeakBaseline;

 public:
  tShortString ControlFile;  // the path torv.ctl was read from
  int ControlFileMistakes = 0;  // found by ReadControlFile
  // The notice templates' paths as the notification jobs found them: the
  // options' own until a job finds one beside the executable instead.
  tNoticeTemplatePaths NoticeTemplates;
  // A /check run: the control file makes no log, and the end of the run
  // stores nothing.
  bool CheckOnly = false;
  // The tosser's configuration: fastecho.cfg, unless a test installed
  // another model (SetAreaConfigFactory). It also tells whether a job changed it.
  std::unique_ptr<tAreaConfig> Config;
  // /dryrun: every job runs on the model as it would, but nothing on disk is
  // changed (only the busy flag comes and goes, and the log is written); the
  // messages the run would write are shown, and a summary ends the run.
  bool DryRun = false;
  bool ShowPasswords = false;  // /showpasswords: a dry run shows AreaFix passwords
  std::vector<tShortString> Arguments;  // the command line without the modifiers
  tRunSummary Summary;  // what the jobs did, for the end of a dry run
  // A dry run's bases that exist only in the preview (made by /link, moved
  // by /rename), as type + PathKey.
  std::unordered_set<std::string> PreviewBases;
  // A dry run's moved bases: the base (type and path) of the files now on disk (empty: none
  // yet, as /link would make them), by the key of PreviewBases.
  std::unordered_map<std::string, tShortString> PreviewOrigins;
  // A dry run's next number for a new message, by base spec.
  std::unordered_map<std::string, std::int32_t> PreviewNumbers;
  bool Aborted = false;
  bool Stopped = false;  // the abort came from a stop request (SIGINT, SIGTERM, SIGHUP)
  std::unique_ptr<tLog> Logger;
  bool StopScan = false;
  std::unique_ptr<tKilledAreaList> KilledAreas;
  std::unique_ptr<tNotifyLists> NotifyLists;
  // /scan: MatchStr patterns whose search gave up on some line; each is
  // reported once a run. (Declared after LeakBaseline, as every member.)
  std::vector<tShortString> ScanGaveUpPatterns;
  // What the area chores keep over the run (kills counted, first sights).
  tAreaChores Chores;

  // Work the jobs leave for the end of the run, done only once fastecho.cfg
  // is stored: bases to erase, and the scanned messages to delete.
  std::vector<tJournalErase> PendingErases;
  std::unordered_set<std::string> PendingEraseKeys;  // type + PathKey of each
  tScannedDeletes PendingDeletes;
  // What the journal holds: moves an earlier repair or undo could not settle
  // (tried again by every run), the moves /rename planned this run (Made: the
  // ones it made), and the erases still to be made after the store.
  std::vector<tJournalMove> Unresolved;
  std::vector<tJournalMove> Planned;
  std::vector<bool> Made;
  // Planned moves that failed part-way and could not be put back: the base
  // lies at both paths. They stay in the journal, whose repair joins it again.
  std::vector<std::size_t> SplitMoves;
  std::vector<tJournalErase> JournalErases;
  // Moves made and stored (this run's, and those a repair found stored): the
  // journal keeps them while it holds erases, as they show a repair the
  // folders the moved bases came from, where killed areas' bases may still lie.
  std::vector<tJournalMove> DoneMoves;
  // Erases that failed (a file held or not removable): they stay in the
  // journal and the next run tries them again.
  std::vector<tJournalErase> UnsettledErases;
  // This run has read the journal and may rewrite it. It stays false while a
  // journal the run could not read, or one with a line it refused, is left
  // for the sysop: nothing is journaled then.
  bool JournalRead = false;
  bool JournalLeftSaid = false;  // the run has logged that it journals nothing
  // Something the run was asked for could not be done: the exit code is 253.
  bool Incomplete = false;
  // The run's start in nanoseconds since 1970, for telling a killed run's
  // leftovers from files in use.
  std::int64_t StartTime = 0;

  static constexpr std::uint32_t kBusyFlagWaitMs = 60000;

 private:
  // Finish's steps.
  enum tCommit { cmStored, cmNotStored, cmFailed };
  tCommit CommitStores();
  void EraseQueuedBases();
  void DeleteScannedMessages();
  void UndoMoves();
  // Deletes the files of the killed area's base; a file that stays is
  // logged, the erase kept for the next run, and the run is incomplete.
  void EraseBaseFiles(const tJournalErase& Erase);
  // Whether the start-up repair may make erase E of journal J (Damaged: the
  // journal has a damaged line or is cut short): "" when it may; otherwise
  // why not, and *Settled tells whether the erase is simply no longer wanted
  // (its base is in use again) rather than refused.
  tShortString EraseRefusal(const tRunJournal& J, const tJournalErase& E, bool Damaged, bool* Settled) const;
  // Gives the split moves of this run to the journal's unsettled ones.
  void KeepSplitMoves();
  // Moves area Tag's base of kind Type from From back to To, never over
  // another base; the journal repair and the undo share it. True when it could
  // not (logged; the run is then incomplete).
  [[nodiscard]] bool MoveBaseBack(const tShortString& Tag, char Type, const tShortString& From, const tShortString& To);
  // The paths of every area of the configuration with a local base, in the
  // form PathKey gives.
  std::unordered_set<std::string> LocalBasePaths() const;
  // A path as paths are compared: its host path (drive mapped or dropped),
  // upper-cased.
  static std::string PathKey(std::string_view Path);
  // The dry run's stand-in for RenameBase: true when the move would be refused.
  bool PreviewRenameRefused(const tShortString& OldSpec, const tShortString& NewSpec);
  bool InPlaceCopyMade = false;
  tOptions RunOptions;

  tBusyFlagLock BusyFlag;
  std::vector<tShortString> GaveUpPatterns;  // ExcludeArea patterns already reported
};

// Which area model a new tApplication holds: Factory's, or fastecho.cfg's
// when Factory is null (as before it is set). For the tests, which run the
// jobs on models of their own.
using tAreaConfigFactory = std::unique_ptr<tAreaConfig> (*)();
void SetAreaConfigFactory(tAreaConfigFactory Factory);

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
tShortString ExecutableDirectory();
// Why ExecutableDirectory is empty although torv was started by a bare name
// (from the PATH, without /proc to tell the folder); empty when it is known.
tShortString ExecutableDirectoryTrouble();

}  // namespace torv
