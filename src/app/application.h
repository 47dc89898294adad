// tApplication: the one application object. It holds every option of the run,
// the FastEcho configuration model, the log and the area database lists, runs
// the jobs named on the command line and writes back what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/area_database.h"
#include "app/busy_flag_lock.h"
#include "app/log.h"
#include "app/string_lists.h"
#include "fecfg/fastecho_config.h"
#include "msgbase/msg_base.h"
#include "util/short_string.h"

enum tKillScannedMsg : std::uint8_t { ksmYes = 0, ksmNo = 1, ksmValid = 2 };

// Thrown by tApplication::Abort and caught by the entry point only: unwinding
// destroys every object a job holds before the process ends with Code. It is
// not a std::exception, so a handler for those does not swallow it.
struct tAbortRun {
  std::uint8_t Code;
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
  // Level 0 detail, 1 information, 2 progress, changes and errors.
  void Log(const tShortString& Text, std::int8_t Level);
  // Logs "... aborted!", removes the busy flag and unwinds to the entry point,
  // which ends the process with Code once this object is destroyed.
  [[noreturn]] void Abort(std::uint8_t Code);
  // A safe point: when SIGINT, SIGTERM or SIGHUP arrived, the run aborts with 255.
  void CheckStop();

  // Steps of Run.
  void WriteBanner();
  // The control file's path; aborts with 255 when there is none.
  tShortString LocateControlFile();
  // Fills the option fields and creates the log; true on failure.
  [[nodiscard]] bool ReadControlFile(const tShortString& Path);
  // Steps wired in with the configuration model and the area database.
  void LoadFastEchoConfig();
  // Waits up to kBusyFlagWaitMs while another process holds the flag, then
  // aborts with 255; otherwise takes the flag and holds it for the run.
  void HoldBusyFlag();
  // Aborts with 252 for a file that is not a database of this tool.
  void LoadDataBase();
  // The end-of-run stores; true on failure, which has been logged.
  [[nodiscard]] bool StoreDataBase();
  [[nodiscard]] bool StoreFastEchoConfig();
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

  // ---- steps shared by the jobs /scan, /unlink and /link ----
  // Removes the area named Tag from the configuration when the filters allow
  // it: deletes its base (RemoveBase), queues notices for its links that are
  // not uplinks and one under AKA 0, records it as killed, sets ConfigChanged.
  void KillArea(const tShortString& Tag);
  // The base spec of an area: 'F', 'S' or 'J' for storage codes 1, 2, 3
  // followed by Path; Path alone for any other code.
  static tShortString AreaBaseSpec(int Storage, std::string_view Path);
  // Deletes the message base files of area Area; only storage codes 1, 2, 3
  // have files named by the path (other codes are left alone).
  void EraseAreaBase(int Area);
  // FastEcho's netmail base opened read/write, deny none; null after logging
  // "unable to open or create primary netmail base!".
  std::unique_ptr<tMsgBase> OpenNetmailBase();
  // Writes an AreaFix request (to "AreaFix" at node Node, subject its AreaFix
  // password, one body line Line) into the netmail base; true on failure,
  // which has been logged.
  [[nodiscard]] bool SendAreaFixRequest(int Node, const tShortString& Line);

 private:
  // Taken before any other member is built, so the leak check compares against
  // the heap as it was before the object existed.
  struct tLeakBaseline {
    tLeakBaseline();
  } LeakBaseline;

 public:
  tSortedStringList ExcludeAreas;
  tSortedStringList FromNames;
  tSortedStringList FromAddrs;
  tSortedStringList ToNames;
  tSortedStringList ToAddrs;
  tSortedStringList Subjects;
  tSortedStringList StopScanAfter;
  tStringList MatchPatterns;
  tStringList MatchTemplates;
  tShortString NotifyArea;
  tShortString NotifyAreaTemplate;
  tShortString NotifyTemplate;
  tShortString DataBaseName = "TORV.dat";
  tShortString ScanArea;
  tShortString FastEchoConfig;
  tShortString IncludeGroups = "*";
  tShortString ExcludeGroups;
  tShortString RenameAreas;
  tShortString CreateFlag;
  tFastEchoConfig Config;
  bool Aborted = false;
  bool Stopped = false;  // the abort came from a stop request (SIGINT, SIGTERM, SIGHUP)
  bool BusyFlagRemoved = false;
  bool RemoveBase = false;
  bool EchoMailOnly = true;
  tKillScannedMsg KillScannedMsg = ksmNo;
  std::unique_ptr<tLog> Logger;
  bool StopScan = false;
  bool ConfigChanged = false;
  std::int32_t DenyCreateTime = 666;
  std::unique_ptr<tKilledAreaList> KilledAreas;
  std::unique_ptr<tNotifyLists> NotifyLists;
  // /scan: MatchStr patterns whose search gave up on some line; each is
  // reported once a run. (Declared after LeakBaseline, as every member.)
  std::vector<tShortString> ScanGaveUpPatterns;

  // Set by the end of the run when a store failed; the run then ends with 254.
  // The entry point points it at its own flag, as the object is gone by then.
  bool* StoreFailed = nullptr;

  static constexpr std::uint32_t kBusyFlagWaitMs = 60000;

 private:
  tBusyFlagLock BusyFlag;
  std::vector<tShortString> GaveUpPatterns;  // ExcludeArea patterns already reported
};

// The entry point's run: builds the application, runs it, destroys it, checks
// for leaks; the result is the exit code (0, or the code given to Abort).
int RunApplication();
// Registered with AddExitProc: after a run-time error, prints "oops..." and
// removes the busy flag. Does nothing on a normal end.
void EmergencyExit();
// The running executable's directory with a trailing separator.
tShortString ExecutableDirectory();
