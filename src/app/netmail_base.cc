// Opening FastEcho's netmail base, into which the jobs write the netmail they
// originate.
#include "app/application.h"

#include "app/host_path_note.h"

#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace torv {

std::unique_ptr<tMsgBase> tApplication::OpenNetmailBase() {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), "f" + Config->NetmailPath(), kAccessReadWrite + kDenyNone);
  if (!Base) {
    Log("unable to open or create primary netmail base!", 2);
    Log("cannot open or create " + NetmailFolderText(), 2);
    LogHostPath(Config->NetmailPath());
    return Base;
  }
  // Netmail carries AreaFix passwords: it is readable by whom fastecho.cfg
  // is, and a tosser running as the FidoNet user reads what root writes.
  tHostStatus Cfg;
  if (!StatHostPath(CurrentEnv(), ResolvePath(CurrentEnv(), Options().FastEchoConfig), &Cfg)) {
    Base->NewFileMode = Cfg.Mode & 0666;
    if (RunsAsRoot(CurrentEnv())) Base->NewFileGroup = Cfg.Group;
  }
  return Base;
}

void tApplication::LogHostPath(const tShortString& Path) {
  if (IsDosPath(Path)) Log("[" + Path + "]" + HostPathNote(Path), 2);
}

tShortString tApplication::NetmailFolderText() const {
  return "the netmail folder [" + Config->NetmailPath() + "] of [" + Options().FastEchoConfig + "]";
}

}  // namespace torv
