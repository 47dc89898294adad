// The job context: the run's parts handed to the jobs, the netmail base they
// write into, and the lines that name a host path.
#include "app/job_context.h"

#include "app/application.h"
#include "app/host_path_note.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace torv {

tShortString AreaBaseSpec(const tBaseKind* Kind, std::string_view Path) {
  if (Kind == nullptr) return tShortString(Path);
  return tShortString(1, Kind->Letter) + tShortString(Path);
}

tJobContext::tJobContext(tEnv& Env, tApplication& Run, const tOptions& Options, tAreaConfig& Config, tRunLog& Log,
                         tCommitQueue& Queue, tMessageSink& Sink, tKilledAreaList& KilledAreas,
                         tNotifyLists& NotifyLists, const tShortString& ControlFile)
    : Config(Config),
      RunLog(Log),
      Queue(Queue),
      Sink(Sink),
      KilledAreas(KilledAreas),
      NotifyLists(NotifyLists),
      Env(Env),
      Run(Run),
      RunOptions(Options),
      ControlPath(ControlFile) {}

void tJobContext::Abort(std::uint8_t Code) { Run.Abort(Code); }

void tJobContext::CheckStop() { Run.CheckStop(); }

bool tJobContext::StoreDataBase() { return Run.StoreDataBase(); }

bool tJobContext::OpenNetmailBase(std::unique_ptr<tMsgBase>* Base) {
  if (Sink.OpenToWrite("f" + Config.NetmailPath(), kAccessReadWrite + kDenyNone, Base)) {
    Log("unable to open or create primary netmail base!", 2);
    Log("cannot open or create " + NetmailFolderText(), 2);
    LogHostPath(Config.NetmailPath());
    return true;
  }
  if (!*Base) return false;  // a dry run writes nothing
  // Netmail carries AreaFix passwords: it is readable by whom fastecho.cfg
  // is, and a tosser running as the FidoNet user reads what root writes.
  tHostStatus Cfg;
  if (!StatHostPath(Env, ResolvePath(Env, Options().FastEchoConfig), &Cfg)) {
    (*Base)->NewFileMode = Cfg.Mode & 0666;
    if (RunsAsRoot(Env)) (*Base)->NewFileGroup = Cfg.Group;
  }
  return false;
}

void tJobContext::LogHostPath(const tShortString& Path) {
  if (IsDosPath(Path)) Log("[" + Path + "]" + HostPathNote(Env, Path), 2);
}

tShortString tJobContext::NetmailFolderText() const {
  return "the netmail folder [" + Config.NetmailPath() + "] of [" + Options().FastEchoConfig + "]";
}

}  // namespace torv
