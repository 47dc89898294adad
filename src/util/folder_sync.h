// The folders whose entries a step changes (files put in or taken out, folders
// made), synced together before whatever relies on the step is committed: on a
// file system that commits each folder on its own, a name change is durable
// only once its folder is synced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace torv {

class tEnv;  // platform/env.h

class tFolderSyncs {
 public:
  // Env: where the folders are looked up and synced.
  explicit tFolderSyncs(tEnv& Env) : Env(Env) {}

  // The folder of the file Name (DOS or host form): a name was put there or
  // taken away.
  void NoteFolderOf(std::string_view Name);
  // Called before the folders of the file Name are made: each folder on its
  // way that does not exist yet is noted with the folder it is made in, and
  // so is the file's own folder.
  void NoteFoldersToMake(std::string_view Name);
  // Syncs every noted folder once, the deepest first; all are tried. True when
  // one failed: *Failed (when given) names the first, *Error (when given)
  // says why.
  [[nodiscard]] bool Sync(std::string* Failed = nullptr, tError* Error = nullptr);
  bool Empty() const { return Folders.empty(); }

 private:
  void Add(std::string Folder);
  tEnv& Env;
  std::vector<std::string> Folders;  // host paths, without a trailing '/'
};

}  // namespace torv
