// tFolderSyncs: the noted folders synced with SyncDirectory.
#include "util/folder_sync.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/fs.h"
#include "util/atomic_file.h"

namespace torv {

namespace {

// The host path of Name's folder without a trailing '/' ("." for none).
std::string FolderPart(const std::string& Host) {
  std::size_t Slash = Host.rfind('/');
  if (Slash == std::string::npos) return ".";
  while (Slash > 0 && Host[Slash - 1] == '/') --Slash;
  return Slash == 0 ? "/" : Host.substr(0, Slash);
}

std::string Absolute(tEnv& Env, std::string Host) {
  if (!Host.empty() && Host[0] == '/') return Host;
  std::string Cwd = CurrentDirectory(Env);
  if (Cwd.empty()) return Host;
  if (Cwd.back() != '/') Cwd += '/';
  return Cwd + Host;
}

}  // namespace

void tFolderSyncs::Add(std::string Folder) {
  if (std::find(Folders.begin(), Folders.end(), Folder) == Folders.end()) Folders.push_back(std::move(Folder));
}

void tFolderSyncs::NoteFolderOf(std::string_view Name) { Add(FolderPart(Absolute(Env, ResolvePath(Env, Name)))); }

void tFolderSyncs::NoteFoldersToMake(std::string_view Name) {
  std::string Folder = FolderPart(Absolute(Env, ResolvePath(Env, Name)));
  Add(Folder);
  // Up from the file's folder while the folder is missing: its entry goes into its parent.
  while (Folder.size() > 1 && !IsDirectory(Env, Folder)) {
    Folder = FolderPart(Folder);
    Add(Folder);
  }
}

bool tFolderSyncs::Sync(std::string* Failed, tError* Error) {
  // The deepest first: a folder's own entry is committed after what it holds.
  std::vector<std::string> Order = Folders;
  std::stable_sort(Order.begin(), Order.end(), [](const std::string& A, const std::string& B) {
    return std::count(A.begin(), A.end(), '/') > std::count(B.begin(), B.end(), '/');
  });
  bool Any = false;
  for (const std::string& Folder : Order) {
    // A folder that is gone (a base moved out of a folder removed meanwhile)
    // has nothing left to commit.
    if (!IsDirectory(Env, Folder)) continue;
    tError Why;
    if (SyncDirectory(Env, ResolvePath(Env, Folder), &Why) && !Any) {
      Any = true;
      if (Failed != nullptr) *Failed = Folder;
      if (Error != nullptr) *Error = Why;
    }
  }
  Folders.clear();
  return Any;
}

}  // namespace torv
