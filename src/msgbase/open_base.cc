// The base objects OpenBase can make, and the main files that show a base of a
// kind already exists, both as the kinds table gives them.
#include <vector>

#include "msgbase/base_kinds.h"
#include "msgbase/msg_base.h"
#include "platform/fs.h"
#include "util/files.h"

namespace torv {

std::unique_ptr<tMsgBase> NewBaseOfKind(tEnv& Env, char Kind) {
  const tBaseKind* K = KindOfType(Kind);
  if (K == nullptr || K->Letter != Kind) return nullptr;
  return K->New(Env);
}

bool BaseFilesExist(tEnv& Env, char Kind, std::string_view Path) {
  const tBaseKind* K = KindOfType(Kind);
  if (K == nullptr || K->Letter != Kind) return false;
  switch (K->Layout) {
    case tBaseLayout::kMsgFolder: {
      std::vector<tDirEntry> Entries;
      return !ListDirectory(Env, Path, &Entries) && !Entries.empty();
    }
    case tBaseLayout::kExtensionSet: {
      const tShortString P(Path);
      for (std::string_view Ext : K->Required) {
        if (FileExists(Env, P + Ext)) return true;
      }
      return false;
    }
    case tBaseLayout::kSingleFile:
      return FileExists(Env, tShortString(Path));
  }
  return false;
}

}  // namespace torv
