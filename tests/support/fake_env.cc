// tFakeEnv: faults counted per kind of call, and sleeping that only moves the
// fake clock on.
#include "support/fake_env.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/console.h"
#include "platform/signals.h"

namespace torv {

// Only a call whose path matches counts down, as the text is tested before the decrement: with Nth
// 3 the first two matching calls pass and the third fails. Nth then stays 0, which switches the
// fault off. An empty PathPart is found in every path.
bool tFakeEnv::Fires(tFault& F, const std::string& Path) {
  if (F.Nth <= 0 || Path.find(F.PathPart) == std::string::npos || --F.Nth > 0) return false;
  // Setting Nth back to 1 makes the next matching call fail too: FailWrites(2, 3) starts with
  // Again 2 and fails the matching writes 2, 3 and 4.
  if (F.Again > 0) {
    --F.Again;
    F.Nth = 1;
  }
  FiredPath = Path;
  errno = F.Errno;
  return true;
}

bool tFakeEnv::Open(const std::string& Path, tOpenFlags Flags, unsigned Mode, int* Fd) {
  if ((Flags & ofCreate) != 0 && !CreatePart.empty() && Path.find(CreatePart) != std::string::npos) {
    *Fd = -1;
    errno = CreateErrno;
    return true;
  }
  // The hook runs before the lstat, so a file it makes counts as already there and is not recorded
  // as new.
  if ((Flags & ofCreate) != 0 && (Flags & ofExclusive) != 0) NewName(Path);
  struct stat Before;
  const bool WasThere = (Flags & ofCreate) == 0 || lstat(Path.c_str(), &Before) == 0;
  if (PosixEnv().Open(Path, Flags, Mode, Fd)) return true;
  if (!WasThere) RecordNameChange({tNameChange::kNewFile, Path, "", {}, {}});
  OpenPaths[*Fd] = Path;
  tHostStatus St;
  if (!PosixEnv().Stat(Path, &St) && St.IsDirectory) OpenFolders.insert(*Fd);
  return false;
}

void tFakeEnv::Close(int Fd) {
  // Forgotten before the close, as the system may give the same number to the next file opened.
  OpenPaths.erase(Fd);
  OpenFolders.erase(Fd);
  PosixEnv().Close(Fd);
}

std::string tFakeEnv::PathOf(int Fd) const {
  const auto It = OpenPaths.find(Fd);
  // An unknown descriptor gives an empty path, which only a fault with an empty PathPart matches.
  return It == OpenPaths.end() ? std::string() : It->second;
}

bool tFakeEnv::ReadAt(int Fd, void* Buf, std::size_t Len, std::uint64_t Offset, std::size_t* Got) {
  *Got = 0;
  ++Counted.Reads;
  return Fires(Reads, PathOf(Fd)) || PosixEnv().ReadAt(Fd, Buf, Len, Offset, Got);
}

bool tFakeEnv::Write(int Fd, const void* Buf, std::size_t Len, std::uint64_t Offset, bool Append,
                     std::size_t* Put) {
  *Put = 0;
  ++Counted.Writes;
  if (Fires(Writes, PathOf(Fd))) return true;
  return PosixEnv().Write(Fd, Buf, Len, Offset, Append, Put);
}

bool tFakeEnv::Sync(int Fd) {
  ++Counted.Syncs;
  if (OpenFolders.count(Fd) != 0) ++Counted.FolderSyncs;
  if (OpenFolders.count(Fd) != 0 && Fires(FolderSyncs, PathOf(Fd))) return true;
  // A folder sync that its own fault let pass still counts against Syncs here.
  if (!Fires(Syncs, PathOf(Fd))) {
    if (PosixEnv().Sync(Fd)) return true;
    if (OpenFolders.count(Fd) != 0) FolderSynced(PathOf(Fd));
    return false;
  }
  Marked = fsetxattr(Fd, kUnsyncedMark, "1", 1, 0) == 0;
  // fsetxattr may have changed errno, so the fault's code is set again.
  errno = Syncs.Errno;
  return true;
}

bool tFakeEnv::Truncate(int Fd, std::uint64_t Length) {
  return Fires(Truncates, PathOf(Fd)) || PosixEnv().Truncate(Fd, Length);
}

bool tFakeEnv::RenameFires(const std::string& From, const std::string& To) {
  if (RenameRefused(From, To)) return true;
  ++Counted.Renames;
  // Fires gets the name that matches, From first, so a rename with both names matching still
  // counts once.
  const std::string& Named = From.find(Renames.PathPart) != std::string::npos ? From : To;
  return Fires(Renames, Named);
}

bool tFakeEnv::Rename(const std::string& From, const std::string& To) {
  if (RenameFires(From, To)) return true;
  // The hook comes before the target is read, so the bytes kept for PowerCut can be those of a
  // file the hook has just put there.
  NewName(To);
  std::optional<std::string> Replaced;
  struct stat St;
  if (lstat(To.c_str(), &St) == 0 && S_ISREG(St.st_mode) && From != To) {
    std::ifstream In(To, std::ios::binary);
    Replaced = std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  if (PosixEnv().Rename(From, To)) return true;
  RecordNameChange({tNameChange::kRename, From, To, {}, std::move(Replaced)});
  return false;
}

bool tFakeEnv::RenameNoReplace(const std::string& From, const std::string& To) {
  if (!NoReplaces) {
    errno = ENOTSUP;
    return true;
  }
  if (RenameFires(From, To)) return true;
  NewName(To);
  if (PosixEnv().RenameNoReplace(From, To)) return true;
  RecordNameChange({tNameChange::kRename, From, To, {}, {}});
  return false;
}

bool tFakeEnv::Link(const std::string& From, const std::string& To) {
  if (!Links) {
    errno = ENOTSUP;
    return true;
  }
  if (RenameFires(From, To)) return true;
  NewName(To);
  // A power cut takes the new name away (the removal of the old one that
  // follows is not modelled).
  if (PosixEnv().Link(From, To)) return true;
  RecordNameChange({tNameChange::kNewFile, To, "", {}, {}});
  return false;
}

bool tFakeEnv::Exchange(const std::string& A, const std::string& B) {
  if (!Exchanges) {
    errno = ENOTSUP;
    return true;
  }
  if (!Confined.empty() && Outside(A) && !Outside(B)) {  // both names change: either outside puts one there
    ++Refused.RenamesOut;
    Refused.Last = A;
    errno = EACCES;
    return true;
  }
  if (RenameFires(A, B) || PosixEnv().Exchange(A, B)) return true;
  RecordNameChange({tNameChange::kExchange, A, B, {}, {}});
  return false;
}

// ---- confinement ----

void tFakeEnv::ConfineTo(const std::string& Folder) {
  Confined.clear();
  if (Folder.empty()) return;
  std::error_code Ec;
  Confined = std::filesystem::weakly_canonical(std::filesystem::absolute(Folder), Ec).string();
  // The slash ends the prefix at a folder boundary: without it /tmp/ab/x would pass as inside
  // /tmp/a.
  if (Confined.empty() || Confined.back() != '/') Confined += '/';
}

bool tFakeEnv::Outside(const std::string& Path) const {
  if (Confined.empty()) return false;
  // The name itself is not followed: removing or renaming a link touches the link.
  std::error_code Ec;
  const std::filesystem::path Abs = std::filesystem::absolute(Path.empty() ? "." : Path, Ec).lexically_normal();
  std::filesystem::path Name = Abs.filename();
  std::filesystem::path Dir = Abs.parent_path();
  if (Name.empty()) {  // "dir/" names dir
    Name = Dir.filename();
    Dir = Dir.parent_path();
  }
  if (Name.empty() || Name == "." || Name == "..") return true;
  const std::string Full = (std::filesystem::weakly_canonical(Dir, Ec) / Name).string();
  // A folder that cannot be resolved counts as outside. So does the confining folder itself, as
  // /tmp/a does not begin with /tmp/a/; removing or renaming it is refused.
  return Ec || Full.compare(0, Confined.size(), Confined) != 0;
}

bool tFakeEnv::RemoveRefused(const std::string& Path) {
  if (!Outside(Path)) return false;
  ++Refused.Removes;
  Refused.Last = Path;
  errno = EACCES;
  return true;
}

bool tFakeEnv::RenameRefused(const std::string& From, const std::string& To) {
  const bool ToOutside = Outside(To);
  if (!ToOutside && !Outside(From)) return false;
  ++(ToOutside ? Refused.RenamesOut : Refused.RenamesIn);
  Refused.Last = ToOutside ? To : From;
  errno = EACCES;
  return true;
}

bool tFakeEnv::MakeFolder(const std::string& Path) {
  if (PosixEnv().MakeFolder(Path)) return true;
  RecordNameChange({tNameChange::kNewFolder, Path, "", {}, {}});
  return false;
}

namespace {

namespace fs = std::filesystem;

// The folder a path names, or the folder that holds the file a path names,
// as one text whatever way the path was written.
std::string FolderKey(const std::string& Path, bool IsFolder) {
  // The file /t/cfg/f and the folder /t/x/../cfg/ both give the key /t/cfg, which lets
  // FolderSynced match them.
  fs::path P = fs::absolute(Path.empty() ? "." : Path).lexically_normal();
  std::string S = P.string();
  while (S.size() > 1 && S.back() == '/') S.pop_back();
  if (IsFolder) return S;
  const std::size_t Slash = S.rfind('/');
  return Slash == 0 ? "/" : S.substr(0, Slash);
}

}  // namespace

void tFakeEnv::RecordNameChange(tNameChange Change) {
  // Undone later, perhaps from another working folder: the paths are kept
  // absolute.
  std::error_code Ec;
  Change.A = fs::absolute(Change.A, Ec).string();
  if (!Change.B.empty()) Change.B = fs::absolute(Change.B, Ec).string();
  // A rename between two folders waits for both to be synced; within one folder the set holds a
  // single key.
  Change.Pending.insert(FolderKey(Change.A, false));
  if (!Change.B.empty()) Change.Pending.insert(FolderKey(Change.B, false));
  NameChanges.push_back(std::move(Change));
}

// Strikes the folder from each recorded change and drops those with no folder left to wait for.
// The rest keep their order, which PowerCut relies on.
void tFakeEnv::FolderSynced(const std::string& Folder) {
  const std::string Key = FolderKey(Folder, true);
  std::vector<tNameChange> Left;
  for (tNameChange& C : NameChanges) {
    C.Pending.erase(Key);
    if (!C.Pending.empty()) Left.push_back(std::move(C));
  }
  NameChanges = std::move(Left);
}

bool tFakeEnv::NamePending(const std::string& Path) const {
  for (const tNameChange& C : NameChanges) {
    // A rename's new name is B; a link is recorded as a new file, so its name is in A.
    const std::string& Name = C.Kind == tNameChange::kRename ? C.B : C.A;
    if (fs::path(Name).lexically_normal() == fs::path(Path).lexically_normal()) return true;
  }
  return false;
}

int tFakeEnv::PowerCut() {
  const int Undone = static_cast<int>(NameChanges.size());
  std::error_code Ec;
  // Newest first, since a later change can rest on an earlier one: for x created and then renamed
  // to y, y goes back to x and x is then removed. In the opposite order x would stay behind.
  for (auto It = NameChanges.rbegin(); It != NameChanges.rend(); ++It) {
    const tNameChange& C = *It;
    switch (C.Kind) {
      case tNameChange::kNewFile:
        if (!fs::is_directory(C.A, Ec)) fs::remove(C.A, Ec);
        break;
      case tNameChange::kNewFolder:
        fs::remove_all(C.A, Ec);
        break;
      case tNameChange::kRename:
        // symlink_status does not follow a link, so one whose target is missing is still moved
        // back.
        if (fs::exists(fs::symlink_status(C.B, Ec))) {
          fs::create_directories(fs::path(C.A).parent_path(), Ec);
          fs::rename(C.B, C.A, Ec);
        }
        // Comes after the rename back, which must first move the newer file off this name; written
        // earlier, the old bytes would land in the newer file and be moved away with it.
        if (C.Replaced) {
          std::ofstream Out(C.B, std::ios::binary | std::ios::trunc);
          Out << *C.Replaced;
        }
        break;
      // Swapping the two names a second time restores both.
      case tNameChange::kExchange:
        (void)PosixEnv().Exchange(C.A, C.B);
        break;
    }
  }
  NameChanges.clear();
  return Undone;
}

// Nothing waits: the time is added to Slept, which MillisecondCounter adds to its start, so
// SleepMs(500) moves a fresh counter from 1000000 to 1000500.
void tFakeEnv::SleepMs(std::uint32_t Ms) {
  FlushOutput();
  Slept += Ms;
  ++SleepCalls;
}

bool tFakeEnv::SleepUnlessStopped(std::uint32_t Ms) {
  FlushOutput();
  // A stop requested beforehand ends the call before the clock or the sleep count moves on.
  if (StopSignal() != 0) return true;
  Slept += Ms;
  ++SleepCalls;
  return StopSignal() != 0;
}

}  // namespace torv
