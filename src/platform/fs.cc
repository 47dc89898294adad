// The file system operations on POSIX: listings by DOS wildcard, attributes,
// time stamps, directories, rename and remove.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/folder_cache.h"

namespace torv {

namespace {

unsigned char FoldCase(unsigned char C) { return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 32) : C; }

// Iterative '*' matching with one backtrack point: linear in practice, and never
// exponential however many stars the pattern has.
bool MatchGlob(std::string_view Name, std::string_view Pat) {
  std::size_t N = 0, P = 0, StarP = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    if (P < Pat.size() && Pat[P] == '*') {
      StarP = P++;
      StarN = N;
    } else if (P < Pat.size() &&
               (Pat[P] == '?' || FoldCase(static_cast<unsigned char>(Pat[P])) ==
                                     FoldCase(static_cast<unsigned char>(Name[N])))) {
      ++P;
      ++N;
    } else if (StarP != std::string_view::npos) {
      P = StarP + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (P < Pat.size() && Pat[P] == '*') ++P;
  return P == Pat.size();
}

bool StatName(std::string_view Name, struct stat* St) { return stat(ResolvePath(Name).c_str(), St) != 0; }

}  // namespace

bool MatchesWildcard(std::string_view Name, std::string_view Pattern) {
  if (MatchGlob(Name, Pattern)) return true;
  if (Pattern.size() >= 2 && Pattern.substr(Pattern.size() - 2) == ".*" &&
      Name.find('.') == std::string_view::npos)
    return MatchGlob(Name, Pattern.substr(0, Pattern.size() - 2));
  return false;
}

bool ListDirectory(std::string_view Pattern, std::vector<tDirEntry>* Entries) {
  Entries->clear();
  const std::string H = HostPath(Pattern);
  const std::size_t Slash = H.rfind('/');
  std::string Dir = Slash == std::string::npos ? std::string() : H.substr(0, Slash + 1);
  std::string_view Mask = Slash == std::string::npos ? std::string_view(H) : std::string_view(H).substr(Slash + 1);
  if (Mask.empty()) Mask = "*";
  if (!Dir.empty()) Dir = ResolvePath(Dir);
  std::vector<tDirEntry> All;
  if (CurrentEnv().ListFolder(Dir.empty() ? "." : Dir, &All)) return true;
  for (tDirEntry& E : All) {
    if (MatchesWildcard(E.Name, Mask)) Entries->push_back(std::move(E));
  }
  std::sort(Entries->begin(), Entries->end(),
            [](const tDirEntry& A, const tDirEntry& B) { return A.Name < B.Name; });
  return false;
}

bool PathExists(std::string_view Name) {
  struct stat St;
  return !Name.empty() && lstat(ResolvePath(Name).c_str(), &St) == 0;
}

bool IsDirectory(std::string_view Name) {
  // A name there as spelled needs no case-blind lookup.
  struct stat St;
  const std::string Given = HostPath(Name);
  if (stat(Given.empty() ? "." : Given.c_str(), &St) == 0) return S_ISDIR(St.st_mode);
  bool Found = false;
  const std::string H = ResolvePath(Name, &Found);
  return Found && H != Given && stat(H.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

std::int64_t FileSize(std::string_view Name) {
  struct stat St;
  if (StatName(Name, &St)) return -1;
  return St.st_size;
}

bool StatHostPath(const std::string& HostPath, tHostStatus* Status) {
  return CurrentEnv().Stat(HostPath.empty() ? "." : HostPath, Status);
}

bool FollowLinks(std::string Path, std::string* Out) {
  for (int Hop = 0; Hop < 40; ++Hop) {
    struct stat St;
    if (lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) {
      *Out = Path;
      return false;
    }
    char Buf[PATH_MAX];
    const ssize_t N = readlink(Path.c_str(), Buf, sizeof Buf);
    if (N <= 0 || static_cast<std::size_t>(N) >= sizeof Buf) return true;
    std::string Target(Buf, static_cast<std::size_t>(N));
    if (Target[0] != '/') {
      const std::size_t Slash = Path.rfind('/');
      if (Slash != std::string::npos) Target = Path.substr(0, Slash + 1) + Target;
    }
    Path = Target;
  }
  return true;
}

void TakeOwnerAndMode(int Fd, const tHostStatus& Like) {
  if ((Like.Owner != geteuid() || Like.Group != getegid()) &&
      fchown(Fd, static_cast<uid_t>(Like.Owner), static_cast<gid_t>(Like.Group)) != 0) {
    // Not permitted: the file keeps our owner and group.
  }
  SetDescriptorMode(Fd, Like.Mode);
}

void SetDescriptorMode(int Fd, unsigned Mode) {
  if (fchmod(Fd, static_cast<mode_t>(Mode & 07777)) != 0) {
    // A file we just made is ours, so this fails only on odd file systems,
    // which then keep the mode it was made with.
  }
}

bool IsWritable(std::string_view Name) { return access(ResolvePath(Name).c_str(), W_OK) == 0; }

bool GetFileTimes(std::string_view Name, tFileTimes* Times) {
  struct stat St;
  if (StatName(Name, &St)) return true;
  Times->AccessSec = St.st_atim.tv_sec;
  Times->AccessNsec = St.st_atim.tv_nsec;
  Times->ModifySec = St.st_mtim.tv_sec;
  Times->ModifyNsec = St.st_mtim.tv_nsec;
  return false;
}

bool SetFileTimes(std::string_view Name, const tFileTimes& Times) {
  struct timespec T[2];
  T[0].tv_sec = static_cast<time_t>(Times.AccessSec);
  T[0].tv_nsec = static_cast<long>(Times.AccessNsec);
  T[1].tv_sec = static_cast<time_t>(Times.ModifySec);
  T[1].tv_nsec = static_cast<long>(Times.ModifyNsec);
  return utimensat(AT_FDCWD, ResolvePath(Name).c_str(), T, 0) != 0;
}

bool GetPermissions(std::string_view Name, unsigned* Mode) {
  struct stat St;
  if (StatName(Name, &St)) return true;
  *Mode = static_cast<unsigned>(St.st_mode) & 07777u;
  return false;
}

bool SetPermissions(std::string_view Name, unsigned Mode) {
  return chmod(ResolvePath(Name).c_str(), static_cast<mode_t>(Mode & 07777u)) != 0;
}

namespace {

// Runs Call (a system call on Path, 0 on success) as a change of one name of
// Path's folder, which the folder cache is told of.
template <typename F>
int EditFolder(const std::string& Path, tFolderEditKind Kind, F Call) {
  if (Kind == tFolderEditKind::fekRemoved) FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit Edit = BeginFolderEdit(Path);
  const int Rc = Call();
  EndFolderEdit(Edit, Kind, Rc == 0);
  return Rc;
}

}  // namespace

bool MakeDirectory(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekAdded, [&] { return CurrentEnv().MakeFolder(H) ? -1 : 0; }) != 0;
}

bool RemoveDirectory(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekRemoved, [&] { return CurrentEnv().RemoveFolder(H) ? -1 : 0; }) != 0;
}

bool RemoveFile(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekRemoved, [&] { return CurrentEnv().Remove(H) ? -1 : 0; }) != 0;
}

int RenamePath(std::string_view From, std::string_view To) {
  const std::string Src = ResolvePath(From);
  std::string Dst = ResolvePath(To);
  // A target that resolves to the source itself is a change of letter case:
  // rename to the name as given.
  // (Only a name the case-blind lookup changed can be that.)
  struct stat A, B;
  const std::string Given = HostPath(To);
  if (Dst != Given && lstat(Src.c_str(), &A) == 0 && lstat(Dst.c_str(), &B) == 0 && A.st_dev == B.st_dev &&
      A.st_ino == B.st_ino)
    Dst = Given;
  FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit SrcEdit = BeginFolderEdit(Src);
  const tFolderEdit DstEdit = BeginFolderEdit(Dst, SrcEdit);
  const int Code = CurrentEnv().Rename(Src, Dst) ? (errno != 0 ? errno : EIO) : 0;
  EndFolderMove(SrcEdit, DstEdit, Code == 0);
  return Code;
}

int PlaceNewFile(std::string_view From, std::string_view To) {
  const std::string Src = ResolvePath(From);
  const std::string Dst = ResolvePath(To);
  FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit SrcEdit = BeginFolderEdit(Src);
  const tFolderEdit DstEdit = BeginFolderEdit(Dst, SrcEdit);
  bool Failed = CurrentEnv().RenameNoReplace(Src, Dst);
  if (Failed && errno == ENOTSUP) {
    Failed = CurrentEnv().Link(Src, Dst);
    // Once linked the file is in place; a first name that stays is a
    // temporary name the start-up sweep knows.
    if (!Failed) (void)CurrentEnv().Remove(Src);
  }
  const int Code = Failed ? (errno != 0 ? errno : EIO) : 0;
  EndFolderMove(SrcEdit, DstEdit, Code == 0);
  return Code;
}

bool LinkStatusHostPath(const std::string& HostPath, tHostStatus* Status) {
  return CurrentEnv().LinkStatus(HostPath.empty() ? "." : HostPath, Status);
}

void SetDescriptorGroup(int Fd, std::uint32_t Group) {
  if (fchown(Fd, static_cast<uid_t>(-1), static_cast<gid_t>(Group)) != 0) {
    // Not permitted: the file keeps the group it was made with.
  }
}

bool SyncFiles(const std::vector<std::string>& HostPaths) {
  // Starting the writeback of every file before waiting for any lets the disk
  // take them together, as one fsync after the other would not.
  for (const std::string& P : HostPaths) {
    const int Fd = open(P.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) continue;  // reported by the second pass
    // Only a start: an error of the writeback shows in the fsync below.
    (void)sync_file_range(Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(Fd);
  }
  bool Failed = false;
  for (const std::string& P : HostPaths) {
    int Fd = -1;
    if (CurrentEnv().Open(P, ofRead, 0, &Fd)) {
      Failed = Failed || errno != ENOENT;  // gone: another program took the file
      continue;
    }
    if (CurrentEnv().Sync(Fd)) Failed = true;
    CurrentEnv().Close(Fd);
  }
  return Failed;
}

std::string CurrentDirectory() {
  char Buf[PATH_MAX];
  if (!getcwd(Buf, sizeof Buf)) return std::string();
  return Buf;
}

std::string RealPath(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  std::unique_ptr<char, void (*)(void*)> P(realpath(H.empty() ? "." : H.c_str(), nullptr), std::free);
  return P ? std::string(P.get()) : std::string();
}

}  // namespace torv
