// Deleting, moving and lock-testing the files of a message base by its spec.
#include "fecfg/base_files.h"

#include <span>
#include <utility>
#include <vector>

#include "msgbase/base_lock.h"
#include "msgbase/msg_base.h"
#include "platform/fs.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace {

constexpr std::string_view kSquishRequired[] = {".sqd", ".sqi"};
constexpr std::string_view kSquishOptional[] = {".sql"};
constexpr std::string_view kJamRequired[] = {".jhr", ".jdt", ".jdx"};
constexpr std::string_view kJamOptional[] = {".jlr", ".jky"};

// The extensions of the files of a Squish or JAM base: the ones a move needs
// and the private ones, in the order they are handled.
struct tFileSet {
  std::span<const std::string_view> Required, Optional;
};
tFileSet FilesOf(char Type) {
  if (Type == 'S') return {kSquishRequired, kSquishOptional};
  return {kJamRequired, kJamOptional};
}

// The normalised spec split into its upper-case type character and path.
struct tSpec {
  char Type = 0;
  tShortString Path;
};

tSpec SplitSpec(std::string_view Spec) {
  tShortString S = NormaliseSpec(Spec);
  tSpec R;
  if (S.empty()) return R;
  switch (UpCaseChar(static_cast<unsigned char>(S[0]))) {
    case 'F':
    case '#':
      R.Type = 'F';
      break;
    case 'S':
    case '$':
      R.Type = 'S';
      break;
    case 'J':
    case '!':
      R.Type = 'J';
      break;
    case 'P':
      R.Type = 'P';
      break;
    default:
      return R;
  }
  R.Path = S.view().substr(1);
  return R;
}

bool IsMsgFile(std::string_view Name) { return UpStr(JustExtension(Name)) == "MSG"; }

}  // namespace

bool EraseBase(std::string_view Spec) {
  if (Spec.empty()) return true;
  tSpec S = SplitSpec(Spec);
  switch (S.Type) {
    case 'F': {
      tShortString Dir = JustPathName(S.Path);
      std::vector<tDirEntry> Entries;
      if (!DirExists(Dir) || ListDirectory(S.Path, &Entries)) break;
      for (const tDirEntry& E : Entries) {
        if (IsMsgFile(E.Name)) DeleteFile(AddBackSlash(Dir) + E.Name);
      }
      break;
    }
    case 'P':
      DeleteFile(S.Path);
      break;
    case 'S':
    case 'J': {
      tFileSet F = FilesOf(S.Type);
      for (std::string_view Ext : F.Required) DeleteFile(S.Path + Ext);
      for (std::string_view Ext : F.Optional) DeleteFile(S.Path + Ext);
      break;
    }
    default:
      break;
  }
  return false;
}

namespace {

// Whether a base of type Type already has files at NewPath. Moving onto them
// would replace them, so two areas mapped to one path would lose the first
// one's mail.
bool DestinationTaken(char Type, const tShortString& NewPath) {
  if (Type == 'F') {
    std::vector<tDirEntry> Entries;
    if (ListDirectory(AddBackSlash(NewPath) + "*.msg", &Entries)) return false;  // no such directory
    for (const tDirEntry& E : Entries) {
      if (!E.IsDirectory && IsMsgFile(E.Name)) return true;
    }
    return false;
  }
  if (Type == 'P') return FileExists(NewPath);
  tFileSet F = FilesOf(Type);
  for (std::span<const std::string_view> Set : {F.Required, F.Optional}) {
    for (std::string_view Ext : Set) {
      if (FileExists(NewPath + Ext)) return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// The files a move has carried so far, so that a move that fails part-way can
// put them back and leave the base whole at its old path.
class tMovedFiles {
 public:
  std::int32_t Move(const tShortString& From, const tShortString& To) {
    const std::int32_t Rc = MoveFile(From, To);
    if (Rc == 0) Done.push_back({From, To});
    return Rc;
  }
  void PutBack() {
    for (auto It = Done.rbegin(); It != Done.rend(); ++It) (void)MoveFile(It->second, It->first);
    Done.clear();
  }

 private:
  std::vector<std::pair<tShortString, tShortString>> Done;
};

}  // namespace

std::int32_t RenameBase(std::string_view OldSpec, std::string_view NewSpec) {
  if (OldSpec.empty()) return -1;
  tSpec Old = SplitSpec(OldSpec);
  if (Old.Type == 0) return -1;
  tShortString NewPath(NewSpec.empty() ? NewSpec : NewSpec.substr(1));
  if (DestinationTaken(Old.Type, NewPath)) return -1;
  if (!ForceDirectories(NewPath)) return -1;

  std::int32_t Result = 0;
  tMovedFiles Moved;
  switch (Old.Type) {
    case 'F': {
      tShortString Dir = JustPathName(Old.Path);
      std::vector<tDirEntry> Entries;
      if (ListDirectory(Old.Path, &Entries)) return -1;
      tShortString From = AddBackSlash(Dir);
      tShortString To = AddBackSlash(NewPath);
      for (const tDirEntry& E : Entries) {
        if (IsMsgFile(E.Name)) Result += Moved.Move(From + E.Name, To + E.Name);
      }
      if (Result == 0) {
        for (std::string_view Private : {"lastread", "lastread.klt"}) (void)Moved.Move(From + Private, To + Private);
      }
      break;
    }
    case 'S':
    case 'J': {
      // The base's files are named by its whole path, as Open, EraseBase and
      // IsBaseLocked name them: cutting the name at its first dot would move
      // another area's base ("ru" for "ru.linux") or none at all.
      const tShortString& From = Old.Path;
      tFileSet F = FilesOf(Old.Type);
      for (std::string_view Ext : F.Required) Result += Moved.Move(From + Ext, NewPath + Ext);
      if (Result == 0) {
        for (std::string_view Ext : F.Optional) (void)Moved.Move(From + Ext, NewPath + Ext);
      }
      break;
    }
    case 'P':
      // No job renames a packet; moving the one file is the natural meaning.
      Result = MoveFile(Old.Path, NewPath);
      break;
    default:
      break;
  }
  // Half a base at each path would be no base at either: put back what moved.
  if (Result != 0) Moved.PutBack();
  return Result;
}

bool RenameBaseRefused(std::string_view OldSpec, std::string_view NewSpec) {
  if (OldSpec.empty()) return true;
  const tSpec Old = SplitSpec(OldSpec);
  if (Old.Type == 0) return true;
  const tShortString NewPath(NewSpec.empty() ? NewSpec : NewSpec.substr(1));
  if (DestinationTaken(Old.Type, NewPath)) return true;
  switch (Old.Type) {
    case 'F': {
      std::vector<tDirEntry> Entries;
      return ListDirectory(Old.Path, &Entries);
    }
    case 'S':
    case 'J':
      for (std::string_view Ext : FilesOf(Old.Type).Required) {
        if (!FileExists(Old.Path + Ext)) return true;
      }
      return false;
    case 'P':
      return !FileExists(Old.Path);
    default:
      return true;
  }
}

namespace {

// The names (without folder or path) of the files of base S that exist.
std::vector<tShortString> FilesOfBase(const tSpec& S) {
  std::vector<tShortString> Names;
  if (S.Type == 'F') {
    std::vector<tDirEntry> Entries;
    if (!ListDirectory(S.Path, &Entries)) {
      for (const tDirEntry& E : Entries) {
        if (!E.IsDirectory && IsMsgFile(E.Name)) Names.emplace_back(E.Name);
      }
    }
    for (std::string_view Private : {"lastread", "lastread.klt"}) {
      if (FileExists(AddBackSlash(JustPathName(S.Path)) + Private)) Names.emplace_back(Private);
    }
    return Names;
  }
  if (S.Type == 'S' || S.Type == 'J') {
    tFileSet F = FilesOf(S.Type);
    for (std::span<const std::string_view> Set : {F.Required, F.Optional}) {
      for (std::string_view Ext : Set) {
        if (FileExists(S.Path + Ext)) Names.emplace_back(Ext);
      }
    }
  }
  return Names;
}

// Where file Name (as FilesOfBase gives it) of base S lies.
tShortString FileOfBase(const tSpec& S, const tShortString& Name) {
  if (S.Type == 'F') return AddBackSlash(JustPathName(S.Path)) + Name;
  return S.Path + Name;
}

}  // namespace

std::int32_t JoinBase(std::string_view FromSpec, std::string_view ToSpec, bool* Clash, int* Moved, bool MoveNothing) {
  *Clash = false;
  *Moved = 0;
  const tSpec From = SplitSpec(FromSpec), To = SplitSpec(ToSpec);
  if (From.Type == 0 || From.Type != To.Type || From.Type == 'P') return -1;
  const std::vector<tShortString> Names = FilesOfBase(From);
  for (const tShortString& Name : Names) {
    if (FileExists(FileOfBase(To, Name))) *Clash = true;
  }
  if (*Clash) return -1;
  if (MoveNothing) {
    *Moved = static_cast<int>(Names.size());
    return 0;
  }
  if (!Names.empty() && !ForceDirectories(FileOfBase(To, Names[0]))) return -1;
  for (const tShortString& Name : Names) {
    const std::int32_t Rc = MoveFile(FileOfBase(From, Name), FileOfBase(To, Name));
    if (Rc != 0) return Rc;
    ++*Moved;
  }
  return 0;
}

bool BaseHasFiles(std::string_view Spec) {
  const tSpec S = SplitSpec(Spec);
  return S.Type != 0 && BaseFilesExist(S.Type, S.Path);
}

bool IsBaseLocked(std::string_view Spec, int Access, int Sharing) {
  if (Spec.empty()) return false;
  tSpec S = SplitSpec(Spec);
  switch (S.Type) {
    case 'P':
      return IsFileLocked(S.Path, Access, Sharing);
    case 'S':
    case 'J': {
      // A writer test also waits for another JAM or Squish program that holds
      // its write lock on byte 0 of the header file while it changes the base.
      if (Access != kAccessRead &&
          IsBaseByteLocked(S.Path + (S.Type == 'J' ? ".jhr" : ".sqd")))
        return true;
      tFileSet F = FilesOf(S.Type);
      for (std::string_view Ext : F.Required) {
        if (IsFileLocked(S.Path + Ext, Access, Sharing)) return true;
      }
      for (std::string_view Ext : F.Optional) {
        if (IsFileLocked(S.Path + Ext, Access, Sharing)) return true;
      }
      return false;
    }
    default:
      return false;  // a *.msg base is never reported locked
  }
}
