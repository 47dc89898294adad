// Opening FastEcho's netmail base, into which the jobs write the netmail they
// originate.
#include "app/application.h"

#include "platform/file.h"

namespace torv {

std::unique_ptr<tMsgBase> tApplication::OpenNetmailBase() {
  std::unique_ptr<tMsgBase> Base = OpenBase("f" + Config.NetmailPath(), kAccessReadWrite + kDenyNone);
  if (!Base) {
    Log("unable to open or create primary netmail base!", 2);
    Log("cannot open or create " + NetmailFolderText(), 2);
  }
  return Base;
}

tShortString tApplication::NetmailFolderText() const {
  return "the netmail folder [" + Config.NetmailPath() + "] of [" + FastEchoConfig + "]";
}

}  // namespace torv
