// tJobContext: what a job of the command line works with — the options, the
// area model, the log, the commit queue, the message sink, the area database's
// lists, the notice templates' paths, what the area chores keep over the run
// and the platform — and the steps the jobs share (killing an area, an AreaFix
// request, the area filter). A job does not
// know whether the run is a dry run: the queue and the sink do.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/area_chores.h"
#include "app/area_database.h"
#include "app/commit_queue.h"
#include "app/message_sink.h"
#include "app/options.h"
#include "app/run_log.h"
#include "areas/area_config.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "util/short_string.h"

namespace torv {

class tApplication;

// Where the notification jobs read their templates from.
struct tNoticeTemplatePaths {
  tShortString Notify;      // NotifyTemplate, for /notifylinks
  tShortString NotifyArea;  // NotifyAreaTemplate, for /notifyarea
};

// The base spec of a base of Kind at Path: its type character followed by
// Path; Path alone without a kind.
tShortString AreaBaseSpec(const tBaseKind* Kind, std::string_view Path);

class tJobContext {
 public:
  // Env is the platform the run works on; Run is the run the jobs belong to:
  // it ends it (Abort), takes its stop requests (CheckStop) and stores its
  // database.
  tJobContext(tEnv& Env, tApplication& Run, const tOptions& Options, tAreaConfig& Config, tRunLog& Log,
              tCommitQueue& Queue, tMessageSink& Sink, tKilledAreaList& KilledAreas, tNotifyLists& NotifyLists,
              const tShortString& ControlFile);
  tJobContext(const tJobContext&) = delete;
  tJobContext& operator=(const tJobContext&) = delete;

  // The options torv.ctl set; they do not change once read.
  const tOptions& Options() const { return RunOptions; }
  // The path torv.ctl was read from.
  const tShortString& ControlFile() const { return ControlPath; }
  // Level 0 detail, 1 information, 2 progress, changes and errors.
  void Log(const tShortString& Text, std::int8_t Level) { RunLog.Write(Text, Level); }
  tRunSummary& Summary() { return RunLog.Summary(); }
  // Something the run was asked for could not be done: it ends with 253.
  void MarkIncomplete() { RunLog.MarkIncomplete(); }
  // Logs "... aborted!" and ends the run with Code.
  [[noreturn]] void Abort(std::uint8_t Code);
  // A safe point: when SIGINT, SIGTERM or SIGHUP arrived, the run aborts with 255.
  void CheckStop();
  // Stores the area database now; true on failure, which has been logged (a
  // dry run only says so at its end).
  [[nodiscard]] bool StoreDataBase();

  // Whether the jobs must leave the area alone: not in the configuration, its
  // group not allowed by IncludeGroups / ExcludeGroups, or its tag matched by
  // an ExcludeArea pattern (a pattern too costly to decide counts as matching).
  bool IsAreaExcluded(const tShortString& Tag);
  // Removes the area named Tag from the configuration when the filters allow
  // it: queues its base for erasing (RemoveBase), queues notices for its links
  // that are not uplinks and one under AKA 0, records it as killed, and marks
  // the configuration changed. True when the area is one the configuration
  // does not let torv edit (EditRefused): it stays, and what named it is kept.
  // While a scan plans its kills (Chores.Collecting), the area is added to
  // the plan instead.
  bool KillArea(const tShortString& Tag);
  // Whether the configuration does not let torv edit the area (a line built
  // from a variable, say): then logged, the run incomplete.
  bool EditRefused(tAreaHandle Area);
  // Queues the message base files of Area for erasing at the end of the run;
  // only an area with a base kind has files named by its path (others are
  // left alone).
  void EraseAreaBase(tAreaHandle Area);
  // Queues area Tag's base Spec for erasing once fastecho.cfg is stored.
  void QueueErase(const tShortString& Tag, const tShortString& Spec) { Queue.QueueErase(Tag, Spec); }
  // FastEcho's netmail base opened read/write, deny none, into *Base; true
  // after logging "unable to open or create primary netmail base!". The
  // messages it makes get the permission bits of fastecho.cfg (less the umask)
  // and, in a run of root's, its group. A dry run opens nothing (*Base null).
  [[nodiscard]] bool OpenNetmailBase(std::unique_ptr<tMsgBase>* Base);
  // Writes an AreaFix request (to "AreaFix" at node Node, subject its AreaFix
  // password, one body line Line) into the netmail base; true on failure,
  // which has been logged.
  [[nodiscard]] bool SendAreaFixRequest(tNodeHandle Node, const tShortString& Line);
  // The same with a body line for each of Lines, in one netmail.
  [[nodiscard]] bool SendAreaFixRequests(tNodeHandle Node, const std::vector<tShortString>& Lines);
  // The message sink's WriteNewMessage.
  [[nodiscard]] bool WriteNewMessage(tMsgBase* Base, tMessage& Msg, const tShortString& Spec, bool Secret) {
    return Sink.WriteNewMessage(Base, Msg, Spec, Secret);
  }
  // After an error naming the DOS path Path: the line "[Path] (host path ...)"
  // with the host path tried (app/host_path_note.h). Nothing for other paths.
  void LogHostPath(const tShortString& Path);
  // "the netmail folder [...] of [fastecho.cfg]", for the netmail base's errors.
  tShortString NetmailFolderText() const;

  tAreaConfig& Config;  // the tosser's configuration
  tRunLog& RunLog;
  tCommitQueue& Queue;
  tMessageSink& Sink;
  tKilledAreaList& KilledAreas;
  tNotifyLists& NotifyLists;
  // The notice templates' paths as the notification jobs found them: the
  // options' own until a job finds one beside the executable instead.
  tNoticeTemplatePaths NoticeTemplates;
  // /scan: MatchStr patterns whose search gave up on some line; each is
  // reported once a run.
  std::vector<tShortString> ScanGaveUpPatterns;
  // The kills of the area chores, their first-sight store, a scan's plan.
  tAreaChores Chores;
  tEnv& Env;  // the platform the run was given

 private:
  tApplication& Run;
  const tOptions& RunOptions;
  const tShortString& ControlPath;
  std::vector<tShortString> GaveUpPatterns;  // ExcludeArea patterns already reported
};

}  // namespace torv
