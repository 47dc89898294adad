// ReplaceFileContents: new file, fsync, rename over the old one; an in-place
// rewrite only when the directory takes no new file.
#include "util/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/env.h"
#include "platform/file.h"

namespace {

unsigned TempCounter = 0;

// Follows symbolic links from Path to the name of the file itself (which may
// not exist yet). True on failure (a loop, an unreadable link).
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

bool WriteAll(int Fd, std::string_view Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    std::size_t N = 0;
    if (CurrentEnv().Write(Fd, Bytes.data() + Done, Bytes.size() - Done, Done, false, &N) || N == 0) return true;
    Done += N;
  }
  return false;
}

// Writes Bytes into the new file Fd, syncs and closes it; true on failure.
bool FillNewFile(int Fd, std::string_view Bytes) {
  const bool Failed = WriteAll(Fd, Bytes) || CurrentEnv().Sync(Fd);
  CurrentEnv().Close(Fd);
  return Failed;
}

// The fallback: new bytes over the old ones, then the length cut. Space is
// reserved first so that a full disk is found before anything is overwritten.
bool RewriteInPlace(tFile& File, std::string_view Bytes) {
  const std::int64_t OldSize = File.Size();
  if (OldSize < 0) return true;
  if (Bytes.size() > static_cast<std::uint64_t>(OldSize)) {
    const int Rc = posix_fallocate(File.Descriptor(), 0, static_cast<off_t>(Bytes.size()));
    if (Rc != 0 && Rc != EOPNOTSUPP && Rc != EINVAL) return true;
  }
  return File.WriteAt(0, Bytes.data(), Bytes.size()) || File.Truncate(Bytes.size()) || File.Sync();
}

}  // namespace

bool SyncDirectory(const std::string& Dir) {
  int Fd = -1;
  if (CurrentEnv().Open(Dir.empty() ? "." : Dir, O_RDONLY | O_DIRECTORY, 0, &Fd)) return true;
  const bool Failed = CurrentEnv().Sync(Fd) && errno != EINVAL;  // some file systems cannot sync a directory
  CurrentEnv().Close(Fd);
  return Failed;
}

bool WriteNewFile(std::string_view Name, std::string_view Bytes) {
  if (Name.empty()) return true;
  const std::string Path = ResolvePath(Name);
  // O_EXCL: a file that exists, or appears meanwhile, makes the open fail.
  int Fd = -1;
  if (CurrentEnv().Open(Path, O_WRONLY | O_CREAT | O_EXCL, 0666, &Fd)) return true;
  if (FillNewFile(Fd, Bytes)) {
    (void)CurrentEnv().Remove(Path);
    return true;
  }
  const std::size_t Slash = Path.rfind('/');
  (void)SyncDirectory(Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1));
  return false;
}

bool ReplaceFileContents(std::string_view Name, std::string_view Bytes, bool* WasNotAtomic,
                         const tReplaceOptions& Options) {
  if (WasNotAtomic) *WasNotAtomic = false;
  std::string Path;
  if (Name.empty() || FollowLinks(ResolvePath(Name), &Path)) return true;
  struct stat Old;
  const bool Exists = stat(Path.c_str(), &Old) == 0;
  if (Exists && !S_ISREG(Old.st_mode)) return true;
  tFile Guard;
  if (Exists && Guard.Open(Path, kAccessWrite + kDenyWrite)) return true;

  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  const std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  std::string Temp;
  int Fd = -1;
  for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
    Temp = Dir + "." + Base + "." + std::to_string(getpid()) + "." + std::to_string(++TempCounter) + ".tmp";
    const unsigned Mode = !Exists && Options.NewFileMode >= 0 ? static_cast<unsigned>(Options.NewFileMode & 0777) : 0666;
    if (CurrentEnv().Open(Temp, O_WRONLY | O_CREAT | O_EXCL, Mode, &Fd)) {
      Fd = -1;
      if (errno != EEXIST) break;
    }
  }
  if (Fd < 0) {
    if (!Exists || !Options.AllowInPlace) return true;
    if (Options.BeforeInPlace && Options.BeforeInPlace(Path)) return true;
    if (WasNotAtomic) *WasNotAtomic = true;
    return RewriteInPlace(Guard, Bytes);
  }
  if (Exists) {
    // Owner first: changing it may clear set-id bits, which the mode restores.
    if ((Old.st_uid != geteuid() || Old.st_gid != getegid()) && fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
      // Not permitted: the new file keeps our owner and group.
    }
    (void)fchmod(Fd, Old.st_mode & 07777);
  } else if (Options.NewFileMode >= 0) {
    (void)fchmod(Fd, static_cast<mode_t>(Options.NewFileMode & 07777));
  }
  if (FillNewFile(Fd, Bytes) || CurrentEnv().Rename(Temp, Path)) {
    (void)CurrentEnv().Remove(Temp);
    return true;
  }
  (void)SyncDirectory(Dir);
  return false;
}
