// The base kinds OpenBase can make, and the main files that show a base of a
// kind already exists.
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/msg_base.h"
#include "msgbase/msgdir_base.h"
#include "msgbase/pkt_base.h"
#include "msgbase/squish_base.h"
#include "platform/fs.h"
#include "util/files.h"

std::unique_ptr<tMsgBase> NewBaseOfKind(char Kind) {
  switch (Kind) {
    case 'F':
      return std::make_unique<tMsgDirBase>();
    case 'S':
      return std::make_unique<tSquishBase>();
    case 'J':
      return std::make_unique<tJamBase>();
    case 'P':
      return std::make_unique<tPktBase>();
    default:
      return nullptr;
  }
}

bool BaseFilesExist(char Kind, std::string_view Path) {
  tShortString P(Path);
  switch (Kind) {
    case 'F': {
      std::vector<tDirEntry> Entries;
      return !ListDirectory(Path, &Entries) && !Entries.empty();
    }
    case 'S':
      return FileExists(P + ".sqd") || FileExists(P + ".sqi");
    case 'J':
      return FileExists(P + ".jhr") || FileExists(P + ".jdt") || FileExists(P + ".jdx");
    case 'P':
      return FileExists(P);
    default:
      return false;
  }
}
