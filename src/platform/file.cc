// tFile on POSIX: DOS names mapped to host paths, and DOS sharing modes emulated
// between processes with open-file-description locks and a file lease test.
#include "platform/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/drive_map.h"
#include "platform/env.h"
#include "platform/folder_cache.h"
#include "platform/fs.h"

namespace torv {

// How sharing is emulated:
//
// Every open of a regular file takes shared OFD locks (F_OFD_SETLK, F_RDLCK) on
// one-byte ranges far beyond any real file size: one range for each access kind
// it holds (read, write) and one for each kind it denies. After setting its own
// locks an open asks (F_OFD_GETLK) whether another open description holds a lock
// on the deny ranges of the kinds it wants, or on the access ranges of the kinds
// it denies; if so it drops its locks and fails with EACCES. Because every open
// sets before it tests, two conflicting opens racing each other can both fail,
// but never both succeed. Locks are shared, so they never block one another, and
// the kernel drops them when the descriptor closes or the process dies.
//
// A deny-all open also must fail while any other process holds the file open at
// all, including programs that know nothing of these locks. The test is a write
// lease (F_SETLEASE F_WRLCK, released at once): the kernel grants it only when no
// other open of the file exists. Leases need the owner of the file or CAP_LEASE
// and a file system that supports them; where they are refused, the open
// descriptors of every process in /proc are compared with the file. That scan
// sees only processes whose /proc entries we may read (our own user's, or all
// when running as root). Where neither test can be made, for example for another
// user's processes, such holders go undetected and the file counts as not held.
//
// Programs that take whole-file POSIX locks (length 0) also cover these ranges; a
// file locked that way counts as held in every mode.

namespace {

constexpr std::int64_t kLockBase = 0x7fffffff00000000;
constexpr std::int64_t kHoldReadLock = kLockBase + 0;
constexpr std::int64_t kHoldWriteLock = kLockBase + 1;
constexpr std::int64_t kDenyReadLock = kLockBase + 2;
constexpr std::int64_t kDenyWriteLock = kLockBase + 3;

struct tSharing {
  bool WantRead = false, WantWrite = false;
  bool DenyRead = false, DenyWrite = false;
};

// Splits Mode into access and sharing; false for an unknown code.
bool DecodeMode(int Mode, tSharing* S) {
  switch (Mode & 0x07) {
    case 0: S->WantRead = true; break;
    case 1: S->WantWrite = true; break;
    case 2: S->WantRead = S->WantWrite = true; break;
    default: return false;
  }
  switch (Mode & 0x70) {
    case 0x00:  // DOS compatibility mode: treated as deny-none
    case 0x40: break;
    case 0x10: S->DenyRead = S->DenyWrite = true; break;
    case 0x20: S->DenyWrite = true; break;
    case 0x30: S->DenyRead = true; break;
    default: return false;
  }
  return (Mode & ~0x77) == 0;
}

bool SetSharedLock(tEnv& Env, int Fd, std::int64_t Start) {
  return Env.LockRange(Fd, static_cast<std::uint64_t>(Start), 1, false);
}

// True when another open file description holds any lock on the byte at Start.
bool OtherHoldsLock(tEnv& Env, int Fd, std::int64_t Start) {
  return Env.OtherLocksRange(Fd, static_cast<std::uint64_t>(Start), 1);
}

void DropLocks(tEnv& Env, int Fd) { Env.UnlockRange(Fd, static_cast<std::uint64_t>(kLockBase), 4); }

bool IsNumber(const char* S) {
  if (*S == '\0') return false;
  for (; *S; ++S)
    if (*S < '0' || *S > '9') return false;
  return true;
}

// True when some descriptor in /proc other than the ones named refers to the
// file (Dev, Ino). Processes whose fd directory cannot be read are skipped.
// (The listings' own descriptors are folders, never the file.)
bool ProcScanFindsHolder(tEnv& Env, std::uint64_t Dev, std::uint64_t Ino, int OwnFd1, int OwnFd2) {
  const std::string Self = std::to_string(Env.ProcessId());
  bool Found = false;
  (void)Env.ListFolderNames("/proc", [&](std::string_view Pid) {
    const std::string P(Pid);
    if (Found || !IsNumber(P.c_str())) return;
    const bool IsSelf = Self == P;
    const std::string FdDir = "/proc/" + P + "/fd/";
    (void)Env.ListFolderNames(FdDir, [&](std::string_view Fd) {
      const std::string F(Fd);
      if (Found || !IsNumber(F.c_str())) return;
      if (IsSelf) {
        const int N = std::atoi(F.c_str());
        if (N == OwnFd1 || N == OwnFd2) return;
      }
      tHostStatus St;
      if (Env.Stat(FdDir + F, &St)) return;
      Found = St.Device == Dev && St.Inode == Ino;
    });
  });
  return Found;
}

// True when anything besides Fd has the file open (see the notes above).
bool OtherOpenExists(tEnv& Env, int Fd, const tHostStatus& St) {
  if (Env.LeasesUsable()) {
    if (!Env.ProbeWriteLease(Fd)) return false;
    if (errno == EAGAIN) return true;
  }
  return ProcScanFindsHolder(Env, St.Device, St.Inode, Fd, -1);
}

}  // namespace

std::string HostPath(std::string_view Name) {
  std::string H = TakeDrivePrefix(Name);  // the drive's DriveMap folder, or the prefix dropped
  const std::size_t Folder = H.size();
  H += Name;
  for (std::size_t I = Folder; I < H.size(); ++I)
    if (H[I] == '\\') H[I] = '/';
  return H;
}

namespace {

// ResolvePath on a host path: the exact name when it exists, else the parent
// resolved and the last component matched in it ignoring case.
std::string ResolveHost(tEnv& Env, const std::string& H, bool* Found = nullptr) {
  if (Found) *Found = true;
  if (H.empty()) return H;
  std::size_t End = H.size();
  while (End > 1 && H[End - 1] == '/') --End;  // "dir/" names the directory "dir"
  const std::size_t Slash = H.rfind('/', End - 1);
  const std::string Last = Slash == std::string::npos ? H.substr(0, End) : H.substr(Slash + 1, End - Slash - 1);
  std::string Dir = Slash == std::string::npos ? std::string() : H.substr(0, Slash + 1);
  tHostStatus St;
  if (Last.empty() || Last == "." || Last == "..") {
    if (Found) *Found = !Env.LinkStatus(H, &St);
    return H;
  }
  // In a folder already listed the cache answers hits and misses alike, after
  // one look at the folder; elsewhere the name itself is tried first.
  tHostStatus DirSt;
  bool DirLooked = false, DirFound = false;
  std::string Entry;
  if (FolderIsCached(Dir)) {
    DirLooked = true;
    DirFound = !StatHostPath(Env, Dir, &DirSt) && DirSt.IsDirectory;
    if (DirFound && AnswerFromFolderCache(DirSt, Last, &Entry)) {
      if (Found) *Found = !Entry.empty();
      return Entry.empty() || Entry == Last ? H : Dir + Entry + H.substr(End);
    }
  }
  if (!Env.LinkStatus(H, &St)) return H;
  // A folder that is there as spelled needs no lookup, and its stat serves
  // the folder cache as well.
  if (!DirLooked) DirFound = !StatHostPath(Env, Dir, &DirSt) && DirSt.IsDirectory;
  if (!DirFound && !Dir.empty()) Dir = ResolveHost(Env, Dir);
  const std::string Best = FindFoldedName(Env, Dir, Last, DirFound ? &DirSt : nullptr);
  if (Found) *Found = !Best.empty();
  return Dir + (Best.empty() ? Last : Best) + H.substr(End);
}

}  // namespace

std::string ResolvePath(tEnv& Env, std::string_view Name) { return ResolveHost(Env, HostPath(Name)); }

std::string ResolvePath(tEnv& Env, std::string_view Name, bool* Found) {
  return ResolveHost(Env, HostPath(Name), Found);
}

tFile::~tFile() { Close(); }

tFile::tFile(tFile&& Other) noexcept
    : Fd(std::exchange(Other.Fd, -1)),
      LockFd(std::exchange(Other.LockFd, -1)),
      Pos(std::exchange(Other.Pos, 0)),
      OpenedSize(std::exchange(Other.OpenedSize, -1)),
      Appending(std::exchange(Other.Appending, false)),
      Err(std::exchange(Other.Err, 0)),
      Regular(std::exchange(Other.Regular, false)),
      Conflicted(std::exchange(Other.Conflicted, false)),
      HostName(std::move(Other.HostName)),
      Environment(std::exchange(Other.Environment, nullptr)) {}

tFile& tFile::operator=(tFile&& Other) noexcept {
  if (this != &Other) {
    Close();
    Fd = std::exchange(Other.Fd, -1);
    LockFd = std::exchange(Other.LockFd, -1);
    Pos = std::exchange(Other.Pos, 0);
    OpenedSize = std::exchange(Other.OpenedSize, -1);
    Appending = std::exchange(Other.Appending, false);
    Err = std::exchange(Other.Err, 0);
    Regular = std::exchange(Other.Regular, false);
    Conflicted = std::exchange(Other.Conflicted, false);
    HostName = std::move(Other.HostName);
    Environment = std::exchange(Other.Environment, nullptr);
  }
  return *this;
}

void tFile::Close() {
  if (LockFd >= 0 && LockFd != Fd) Env().Close(LockFd);
  if (Fd >= 0) Env().Close(Fd);
  Fd = LockFd = -1;
  Pos = 0;
  OpenedSize = -1;
  Appending = false;
  Regular = false;
}

bool tFile::Open(tEnv& Env, std::string_view Name, int Mode) {
  static constexpr tOpenFlags kFlags[] = {ofRead, ofWrite, ofReadWrite};
  const int Access = Mode & 0x07;
  const tOpenFlags Flags = Access <= 2 ? kFlags[Access] : ofRead;
  // A name that opens as given needs no lookup (ResolvePath would keep it);
  // only a failed open looks for it in another letter case.
  const std::string Given = HostPath(Name);
  if (!OpenPath(Env, Given, Flags, Mode, false) || Err == EACCES) return Err != 0;
  const std::string Resolved = ResolveHost(Env, Given);
  return Resolved == Given || OpenPath(Env, Resolved, Flags, Mode, false);
}

bool tFile::OpenHost(tEnv& Env, const std::string& HostPath, int Mode) {
  static constexpr tOpenFlags kFlags[] = {ofRead, ofWrite, ofReadWrite};
  const int Access = Mode & 0x07;
  return OpenPath(Env, HostPath, Access <= 2 ? kFlags[Access] : ofRead, Mode, false);
}

bool tFile::Create(tEnv& Env, std::string_view Name, int Mode) {
  const tOpenFlags Flags = (Mode & 0x07) == kAccessWrite ? ofWrite : ofReadWrite;
  if ((Mode & 0x07) == kAccessRead) Mode |= kAccessReadWrite;
  return OpenPath(Env, ResolvePath(Env, Name), Flags | ofCreate, Mode, true);
}

bool tFile::CreateNew(tEnv& Env, std::string_view Name, int Mode, unsigned Permissions) {
  const tOpenFlags Flags = (Mode & 0x07) == kAccessWrite ? ofWrite : ofReadWrite;
  if ((Mode & 0x07) == kAccessRead) Mode |= kAccessReadWrite;
  // O_EXCL fails on any entry of the name, a dangling link too; O_NOFOLLOW
  // says the same where the kernel would otherwise follow one.
  return OpenPath(Env, ResolvePath(Env, Name), Flags | ofCreate | ofExclusive | ofNoFollow, Mode, false, Permissions & 0777);
}

bool tFile::OpenAppend(tEnv& Env, std::string_view Name, int Mode) {
  const tOpenFlags Flags = (Mode & 0x07) == kAccessReadWrite ? ofReadWrite : ofWrite;
  if (OpenPath(Env, ResolvePath(Env, Name), Flags | ofCreate | ofAppend, Mode, false)) return true;
  Appending = true;
  return SeekEnd();
}

bool tFile::OpenPath(tEnv& NewEnv, const std::string& Path, tOpenFlags Flags, int Mode, bool Trunc, unsigned Permissions) {
  Close();
  Environment = &NewEnv;
  Err = 0;
  Conflicted = false;
  HostName = Path;
  tSharing S;
  if (!DecodeMode(Mode, &S)) {
    Err = EINVAL;
    return true;
  }
  // A create may add a name to the folder, which the folder cache then learns.
  // ofNoWait keeps the open of a named pipe from waiting for the other end;
  // such a file is refused below, and devices get blocking reads back.
  const tFolderEdit Edit = (Flags & ofCreate) != 0 ? BeginFolderEdit(Env(), Path) : tFolderEdit();
  const bool Failed = Env().Open(Path, Flags | ofNoWait, Permissions, &Fd);
  EndFolderEdit(Env(), Edit, tFolderEditKind::fekAdded, !Failed);
  if (Failed) {
    Fd = -1;
    Err = errno;
    return true;
  }
  tHostStatus St;
  if (Env().FileStatus(Fd, &St)) {
    Err = errno;
    Close();
    return true;
  }
  OpenedSize = St.Size;
  if (St.IsDirectory || St.IsPipe || St.IsSocket) {
    Err = St.IsDirectory ? EISDIR : ENXIO;
    Close();
    return true;
  }
  // A regular file ignores O_NONBLOCK (its reads and writes never wait for a
  // peer): the flag is cleared on devices only, two system calls saved on
  // every other open.
  Regular = St.IsRegular;
  if (!Regular) {
    if (Env().MakeBlocking(Fd)) {
      Err = errno;
      Close();
      return true;
    }
  }
  if (St.IsRegular) {
    bool Conflict = S.DenyRead && S.DenyWrite && OtherOpenExists(Env(), Fd, St);
    if (!Conflict) {
      // Shared locks need a descriptor open for reading; a write-only open gets
      // a read-only twin. When the file cannot be read at all, the open takes no
      // locks (it still tests for the locks of others).
      LockFd = Fd;
      if ((Flags & kOpenAccessMask) == ofWrite && Env().Open(Path, ofRead | ofNoWait, 0, &LockFd)) LockFd = -1;
      const int Probe = LockFd >= 0 ? LockFd : Fd;
      if (LockFd >= 0) {
        if ((S.WantRead && SetSharedLock(Env(), LockFd, kHoldReadLock)) ||
            (S.WantWrite && SetSharedLock(Env(), LockFd, kHoldWriteLock)) ||
            (S.DenyRead && SetSharedLock(Env(), LockFd, kDenyReadLock)) ||
            (S.DenyWrite && SetSharedLock(Env(), LockFd, kDenyWriteLock)))
          Conflict = true;  // a conflicting exclusive lock of another program
      }
      Conflict = Conflict || (S.WantRead && OtherHoldsLock(Env(), Probe, kDenyReadLock)) ||
                 (S.WantWrite && OtherHoldsLock(Env(), Probe, kDenyWriteLock)) ||
                 (S.DenyRead && OtherHoldsLock(Env(), Probe, kHoldReadLock)) ||
                 (S.DenyWrite && OtherHoldsLock(Env(), Probe, kHoldWriteLock));
      if (Conflict && LockFd >= 0) DropLocks(Env(), LockFd);
    }
    if (Conflict) {
      Close();
      Err = EACCES;
      Conflicted = true;
      return true;
    }
  }
  // An empty file is left as it is: truncating a fresh file makes some file
  // systems start writeback when it is closed.
  if (Trunc && St.Size != 0 && Env().Truncate(Fd, 0)) {
    Err = errno;
    Close();
    return true;
  }
  return false;
}

bool tFile::Read(void* Buf, std::size_t Len, std::size_t* Got) {
  *Got = 0;
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  auto* P = static_cast<unsigned char*>(Buf);
  while (*Got < Len) {
    std::size_t N = 0;
    if (Env().ReadAt(Fd, P + *Got, Len - *Got, Pos, &N)) {
      Err = errno;
      return true;
    }
    if (N == 0) break;
    *Got += N;
    Pos += N;
  }
  return false;
}

bool tFile::ReadAt(std::uint64_t Offset, void* Buf, std::size_t Len) {
  if (Seek(Offset)) return true;
  std::size_t Got = 0;
  if (Read(Buf, Len, &Got)) return true;
  if (Got != Len) {
    Err = EIO;
    return true;
  }
  return false;
}

bool tFile::Write(const void* Buf, std::size_t Len) {
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  const auto* P = static_cast<const unsigned char*>(Buf);
  std::size_t Done = 0;
  while (Done < Len) {
    std::size_t N = 0;
    if (Env().Write(Fd, P + Done, Len - Done, Pos, Appending, &N)) {
      Err = errno;
      return true;
    }
    if (N == 0) {
      Err = ENOSPC;
      return true;
    }
    Done += N;
    Pos += N;
  }
  return false;
}

bool tFile::WriteAt(std::uint64_t Offset, const void* Buf, std::size_t Len) {
  return Seek(Offset) || Write(Buf, Len);
}

bool tFile::Seek(std::uint64_t Offset) {
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  if (Offset >= static_cast<std::uint64_t>(kLockBase)) {
    Err = EINVAL;
    return true;
  }
  Pos = Offset;
  return false;
}

bool tFile::SeekEnd() {
  const std::int64_t N = Size();
  if (N < 0) return true;
  Pos = static_cast<std::uint64_t>(N);
  return false;
}

std::int64_t tFile::Size() const {
  tHostStatus St;
  if (Fd < 0 || Env().FileStatus(Fd, &St)) return -1;
  return St.Size;
}

bool tFile::Truncate(std::uint64_t Length) {
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  if (Length >= static_cast<std::uint64_t>(kLockBase) || Env().Truncate(Fd, Length)) {
    Err = Length >= static_cast<std::uint64_t>(kLockBase) ? EINVAL : errno;
    return true;
  }
  return false;
}

bool tFile::Reserve(std::uint64_t Length) {
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  if (Env().Reserve(Fd, Length)) {
    Err = errno;
    return true;
  }
  return false;
}

bool tFile::Sync() {
  if (Fd < 0) {
    Err = EBADF;
    return true;
  }
  if (Env().Sync(Fd)) {
    Err = errno;
    return true;
  }
  return false;
}

}  // namespace torv
