// tFakeEnv: faults counted per kind of call, and sleeping that only moves the
// fake clock on.
#include "support/fake_env.h"

#include <sys/xattr.h>

#include "platform/console.h"
#include "platform/signals.h"

namespace torv {

bool tFakeEnv::Fires(tFault& F, const std::string& Path) {
  if (F.Nth <= 0 || Path.find(F.PathPart) == std::string::npos || --F.Nth > 0) return false;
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
    errno = EACCES;
    return true;
  }
  if ((Flags & ofCreate) != 0 && (Flags & ofExclusive) != 0) NewName(Path);
  if (PosixEnv().Open(Path, Flags, Mode, Fd)) return true;
  OpenPaths[*Fd] = Path;
  tHostStatus St;
  if (!PosixEnv().Stat(Path, &St) && St.IsDirectory) OpenFolders.insert(*Fd);
  return false;
}

void tFakeEnv::Close(int Fd) {
  OpenPaths.erase(Fd);
  OpenFolders.erase(Fd);
  PosixEnv().Close(Fd);
}

std::string tFakeEnv::PathOf(int Fd) const {
  const auto It = OpenPaths.find(Fd);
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
  if (OpenFolders.count(Fd) != 0 && Fires(FolderSyncs, PathOf(Fd))) return true;
  if (!Fires(Syncs, PathOf(Fd))) return PosixEnv().Sync(Fd);
  Marked = fsetxattr(Fd, kUnsyncedMark, "1", 1, 0) == 0;
  errno = Syncs.Errno;
  return true;
}

bool tFakeEnv::Truncate(int Fd, std::uint64_t Length) {
  return Fires(Truncates, PathOf(Fd)) || PosixEnv().Truncate(Fd, Length);
}

bool tFakeEnv::RenameFires(const std::string& From, const std::string& To) {
  ++Counted.Renames;
  const std::string& Named = From.find(Renames.PathPart) != std::string::npos ? From : To;
  return Fires(Renames, Named);
}

bool tFakeEnv::Rename(const std::string& From, const std::string& To) {
  if (RenameFires(From, To)) return true;
  NewName(To);
  return PosixEnv().Rename(From, To);
}

bool tFakeEnv::RenameNoReplace(const std::string& From, const std::string& To) {
  if (!NoReplaces) {
    errno = ENOTSUP;
    return true;
  }
  if (RenameFires(From, To)) return true;
  NewName(To);
  return PosixEnv().RenameNoReplace(From, To);
}

bool tFakeEnv::Link(const std::string& From, const std::string& To) {
  if (!Links) {
    errno = ENOTSUP;
    return true;
  }
  if (RenameFires(From, To)) return true;
  NewName(To);
  return PosixEnv().Link(From, To);
}

bool tFakeEnv::Exchange(const std::string& A, const std::string& B) {
  if (!Exchanges) {
    errno = ENOTSUP;
    return true;
  }
  return RenameFires(A, B) || PosixEnv().Exchange(A, B);
}

void tFakeEnv::SleepMs(std::uint32_t Ms) {
  FlushOutput();
  Slept += Ms;
  ++SleepCalls;
}

bool tFakeEnv::SleepUnlessStopped(std::uint32_t Ms) {
  FlushOutput();
  if (StopRequested()) return true;
  Slept += Ms;
  ++SleepCalls;
  return StopRequested();
}

}  // namespace torv
