// Deleting, moving and lock-testing the files of a message base by its spec.
#include "msgbase/base_files.h"

#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "msgbase/base_kinds.h"
#include "msgbase/base_lock.h"
#include "msgbase/msg_base.h"
#include "platform/fs.h"
#include "util/files.h"
#include "util/folder_sync.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// The normalised spec split into its kind and path.
struct tSpec {
  const tBaseKind* Kind = nullptr;
  tShortString Path;
  tBaseLayout Layout() const { return Kind->Layout; }
};

tSpec SplitSpec(std::string_view Spec) {
  tShortString S = NormaliseSpec(Spec);
  tSpec R;
  if (S.empty()) return R;
  R.Kind = KindOfType(S[0]);
  if (R.Kind != nullptr) R.Path = S.view().substr(1);
  return R;
}

// Whether Name is a message file of the *.msg kind K.
bool IsMsgFile(const tBaseKind& K, std::string_view Name) {
  return UpStr(JustExtension(Name)) == UpStr(K.Required[0].substr(1));
}

}  // namespace

bool DeleteBaseFiles(tEnv& Env, std::string_view Spec, tError* Error, tShortString* Stayed) {
  if (Spec.empty()) return Fail(Error, tError::kRefused, "no base spec");
  tSpec S = SplitSpec(Spec);
  if (S.Kind == nullptr) return Fail(Error, tError::kRefused, "no base kind");
  bool Failed = false;
  const auto Delete = [&](const tShortString& Name) {
    if (!DeleteUnheldFile(Env, Name, Error)) return;
    Failed = true;
    if (Stayed != nullptr) *Stayed = Name;
  };
  switch (S.Layout()) {
    case tBaseLayout::kMsgFolder: {
      tShortString Dir = JustPathName(S.Path);
      std::vector<tDirEntry> Entries;
      if (!DirExists(Env, Dir)) break;  // no folder, no messages
      if (ListDirectory(Env, S.Path, &Entries)) {
        if (Stayed != nullptr) *Stayed = Dir;
        return Fail(Error, tError::kRefused, "list the folder");
      }
      for (const tDirEntry& E : Entries) {
        if (IsMsgFile(*S.Kind, E.Name)) Delete(AddBackSlash(Dir) + E.Name);
      }
      break;
    }
    case tBaseLayout::kSingleFile:
      Delete(S.Path);
      break;
    case tBaseLayout::kExtensionSet:
      for (std::string_view Ext : S.Kind->Required) Delete(S.Path + Ext);
      for (std::string_view Ext : S.Kind->Optional) Delete(S.Path + Ext);
      break;
  }
  return Failed;
}

bool EraseBase(tEnv& Env, std::string_view Spec) {
  if (Spec.empty()) return true;
  (void)DeleteBaseFiles(Env, Spec);  // files that stay are not reported
  return false;
}

namespace {

// Whether a base of kind K already has files at NewPath. Moving onto them
// would replace them, so two areas mapped to one path would lose the first
// one's mail.
bool DestinationTaken(tEnv& Env, const tBaseKind& K, const tShortString& NewPath) {
  switch (K.Layout) {
    case tBaseLayout::kMsgFolder: {
      std::vector<tDirEntry> Entries;
      if (ListDirectory(Env, AddBackSlash(NewPath) + "*" + K.Required[0], &Entries)) return false;  // no such directory
      for (const tDirEntry& E : Entries) {
        if (!E.IsDirectory && IsMsgFile(K, E.Name)) return true;
      }
      return false;
    }
    case tBaseLayout::kSingleFile:
      return FileExists(Env, NewPath);
    case tBaseLayout::kExtensionSet:
      for (std::span<const std::string_view> Set : {K.Required, K.Optional}) {
        for (std::string_view Ext : Set) {
          if (FileExists(Env, NewPath + Ext)) return true;
        }
      }
      return false;
  }
  return false;
}

}  // namespace

namespace {

// The files a move has carried so far, so that a move that fails part-way can
// put them back and leave the base whole at its old path.
class tMovedFiles {
 public:
  explicit tMovedFiles(tEnv& Env) : Env(Env) {}
  [[nodiscard]] bool Move(const tShortString& From, const tShortString& To, tError* Error) {
    if (MoveFileTo(Env, From, To, Error)) return true;
    Done.push_back({From, To});
    return false;
  }
  // Whether any file has moved.
  bool Any() const { return !Done.empty(); }
  void PutBack() {
    // The move has failed and says so. A file that cannot go back either stays
    // at the new path, which the next /rename of the area then finds taken.
    for (auto It = Done.rbegin(); It != Done.rend(); ++It) (void)MoveFileTo(Env, It->second, It->first);
    Done.clear();
  }

 private:
  tEnv& Env;
  std::vector<std::pair<tShortString, tShortString>> Done;
};

// The moves of one base: whether any failed, and the codes of the failed
// ones added up (RenameBase's figure), with the reason and file of the first.
struct tRequiredMoves {
  bool Failed = false;
  tError First;
  tShortString FirstFile;
  std::int32_t Sum = 0;
  void Move(tMovedFiles& Moved, const tShortString& From, const tShortString& To) {
    tError E;
    if (!Moved.Move(From, To, &E)) return;
    if (!Failed) {
      First = E;
      FirstFile = From;
    }
    Failed = true;
    Sum += E.Code;
  }
};

}  // namespace

bool MoveBase(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec, tError* Error, tMoveReport* Report) {
  tMoveReport Ignored;
  tMoveReport& R = Report != nullptr ? *Report : Ignored;
  R = {};
  if (OldSpec.empty()) return Fail(Error, tError::kRefused, "no base spec");
  tSpec Old = SplitSpec(OldSpec);
  if (Old.Kind == nullptr) return Fail(Error, tError::kRefused, "no base kind");
  tShortString NewPath(NewSpec.empty() ? NewSpec : NewSpec.substr(1));
  if (DestinationTaken(Env, *Old.Kind, NewPath)) return Fail(Error, tError::kRefused, "destination taken");
  // The folders the move changes, synced before it counts as made: the
  // caller commits the new path next.
  tFolderSyncs Folders(Env);
  switch (Old.Layout()) {
    case tBaseLayout::kMsgFolder:
      Folders.NoteFoldersToMake(AddBackSlash(NewPath) + "1" + Old.Kind->Required[0]);
      Folders.NoteFolderOf(AddBackSlash(JustPathName(Old.Path)) + "1" + Old.Kind->Required[0]);
      break;
    case tBaseLayout::kExtensionSet:
    case tBaseLayout::kSingleFile:
      Folders.NoteFoldersToMake(NewPath);
      Folders.NoteFolderOf(Old.Path);
      break;
  }
  if (MakeDirectoriesOf(Env, NewPath)) return Fail(Error, tError::kRefused, "make the new folder");

  tRequiredMoves Required;
  tMovedFiles Moved(Env);
  switch (Old.Layout()) {
    case tBaseLayout::kMsgFolder: {
      tShortString Dir = JustPathName(Old.Path);
      std::vector<tDirEntry> Entries;
      if (ListDirectory(Env, Old.Path, &Entries)) return Fail(Error, tError::kRefused, "list the old folder");
      tShortString From = AddBackSlash(Dir);
      tShortString To = AddBackSlash(NewPath);
      for (const tDirEntry& E : Entries) {
        if (IsMsgFile(*Old.Kind, E.Name)) Required.Move(Moved, From + E.Name, To + E.Name);
      }
      // The private files a base has go with it: left behind, the last-read
      // pointers would be lost. Most bases lack some of them.
      for (std::string_view Private : Old.Kind->Optional) {
        if (!Required.Failed && FileExists(Env, From + Private)) Required.Move(Moved, From + Private, To + Private);
      }
      break;
    }
    case tBaseLayout::kExtensionSet: {
      // The base's files are named by its whole path, as Open, EraseBase and
      // IsBaseLocked name them: cutting the name at its first dot would move
      // another area's base ("ru" for "ru.linux") or none at all.
      const tShortString& From = Old.Path;
      for (std::string_view Ext : Old.Kind->Required) Required.Move(Moved, From + Ext, NewPath + Ext);
      // As for a *.msg folder, the optional files that exist go along.
      for (std::string_view Ext : Old.Kind->Optional) {
        if (!Required.Failed && FileExists(Env, From + Ext)) Required.Move(Moved, From + Ext, NewPath + Ext);
      }
      break;
    }
    case tBaseLayout::kSingleFile:
      // No job renames a packet; moving the one file is the natural meaning.
      Required.Move(Moved, Old.Path, NewPath);
      break;
  }
  tFolderSyncs Back = Folders;
  if (!Required.Failed) {
    std::string Folder;
    tError Why;
    if (!Folders.Sync(&Folder, &Why)) return false;
    const int Code = Why.Code > 0 ? Why.Code : EIO;
    Required.Failed = true;
    Required.First = {Code, "sync the folder"};
    Required.FirstFile = Folder;
    Required.Sum = Code;
  }
  R.File = Required.FirstFile;
  // Half a base at each path would be no base at either: put back what moved,
  // durably, since the caller goes on with the old path.
  if (Moved.Any()) {
    Moved.PutBack();
    R.Settled = !Back.Sync();
  }
  if (Error != nullptr) *Error = {Required.Sum, Required.First.What};
  return true;
}

std::int32_t RenameBase(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec) {
  tError E;
  if (!MoveBase(Env, OldSpec, NewSpec, &E)) return 0;
  return E.Code != 0 ? E.Code : -1;  // codes that add up to 0 are still a failure
}

bool RenameBaseRefused(tEnv& Env, std::string_view OldSpec, std::string_view NewSpec) {
  if (OldSpec.empty()) return true;
  const tSpec Old = SplitSpec(OldSpec);
  if (Old.Kind == nullptr) return true;
  const tShortString NewPath(NewSpec.empty() ? NewSpec : NewSpec.substr(1));
  if (DestinationTaken(Env, *Old.Kind, NewPath)) return true;
  switch (Old.Layout()) {
    case tBaseLayout::kMsgFolder: {
      std::vector<tDirEntry> Entries;
      return ListDirectory(Env, Old.Path, &Entries);
    }
    case tBaseLayout::kExtensionSet:
      for (std::string_view Ext : Old.Kind->Required) {
        if (!FileExists(Env, Old.Path + Ext)) return true;
      }
      return false;
    case tBaseLayout::kSingleFile:
      return !FileExists(Env, Old.Path);
  }
  return true;
}

namespace {

// The names (without folder or path) of the files of base S that exist.
std::vector<tShortString> FilesOfBase(tEnv& Env, const tSpec& S) {
  std::vector<tShortString> Names;
  switch (S.Layout()) {
    case tBaseLayout::kMsgFolder: {
      std::vector<tDirEntry> Entries;
      if (!ListDirectory(Env, S.Path, &Entries)) {
        for (const tDirEntry& E : Entries) {
          if (!E.IsDirectory && IsMsgFile(*S.Kind, E.Name)) Names.emplace_back(E.Name);
        }
      }
      for (std::string_view Private : S.Kind->Optional) {
        if (FileExists(Env, AddBackSlash(JustPathName(S.Path)) + Private)) Names.emplace_back(Private);
      }
      break;
    }
    case tBaseLayout::kExtensionSet:
      for (std::span<const std::string_view> Set : {S.Kind->Required, S.Kind->Optional}) {
        for (std::string_view Ext : Set) {
          if (FileExists(Env, S.Path + Ext)) Names.emplace_back(Ext);
        }
      }
      break;
    case tBaseLayout::kSingleFile:
      break;
  }
  return Names;
}

// Where file Name (as FilesOfBase gives it) of base S lies.
tShortString FileOfBase(const tSpec& S, const tShortString& Name) {
  if (S.Layout() == tBaseLayout::kMsgFolder) return AddBackSlash(JustPathName(S.Path)) + Name;
  return S.Path + Name;
}

}  // namespace

bool JoinBase(tEnv& Env, std::string_view FromSpec, std::string_view ToSpec, bool* Clash, int* Moved, bool MoveNothing,
              tError* Error) {
  *Clash = false;
  *Moved = 0;
  const tSpec From = SplitSpec(FromSpec), To = SplitSpec(ToSpec);
  if (From.Kind == nullptr || From.Kind != To.Kind || From.Layout() == tBaseLayout::kSingleFile)
    return Fail(Error, tError::kRefused, "no base kind to join");
  const std::vector<tShortString> Names = FilesOfBase(Env, From);
  for (const tShortString& Name : Names) {
    if (FileExists(Env, FileOfBase(To, Name))) *Clash = true;
  }
  if (*Clash) return Fail(Error, tError::kRefused, "a file at both paths");
  if (MoveNothing) {
    *Moved = static_cast<int>(Names.size());
    return false;
  }
  if (Names.empty()) return false;
  // The folders the files leave and enter, synced once any moved: the caller
  // settles the journal next.
  tFolderSyncs Folders(Env);
  Folders.NoteFoldersToMake(FileOfBase(To, Names[0]));
  Folders.NoteFolderOf(FileOfBase(From, Names[0]));
  if (MakeDirectoriesOf(Env, FileOfBase(To, Names[0]), Error)) return true;
  bool Failed = false;
  for (const tShortString& Name : Names) {
    if (MoveFileTo(Env, FileOfBase(From, Name), FileOfBase(To, Name), Error)) {
      Failed = true;
      break;
    }
    ++*Moved;
  }
  tError Why;
  if (*Moved > 0 && Folders.Sync(nullptr, &Why) && !Failed) return Fail(Error, Why.Code, "sync the folder");
  return Failed;
}

bool BaseHasFiles(tEnv& Env, std::string_view Spec) {
  const tSpec S = SplitSpec(Spec);
  return S.Kind != nullptr && BaseFilesExist(Env, S.Kind->Letter, S.Path);
}

bool IsBaseLocked(tEnv& Env, std::string_view Spec, int Access, int Sharing) {
  if (Spec.empty()) return false;
  tSpec S = SplitSpec(Spec);
  if (S.Kind == nullptr) return false;
  switch (S.Layout()) {
    case tBaseLayout::kSingleFile:
      return IsFileLocked(Env, S.Path, Access, Sharing);
    case tBaseLayout::kExtensionSet:
      // A writer test also waits for another JAM or Squish program that holds
      // its write lock on byte 0 of the header file while it changes the base.
      if (Access != kAccessRead && !S.Kind->PeerLocked.empty() && IsBaseByteLocked(Env, S.Path + S.Kind->PeerLocked))
        return true;
      for (std::span<const std::string_view> Set : {S.Kind->Required, S.Kind->Optional}) {
        for (std::string_view Ext : Set) {
          if (IsFileLocked(Env, S.Path + Ext, Access, Sharing)) return true;
        }
      }
      return false;
    case tBaseLayout::kMsgFolder:
      return false;  // a *.msg base is never reported locked
  }
  return false;
}

}  // namespace torv
