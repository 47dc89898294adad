// tEnv on POSIX: the system calls themselves, the local time through
// localtime_r, a wall-clock millisecond counter and nanosleep; and the slot
// holding the environment in use.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/signals.h"

namespace torv {

namespace {

// Carries out the program's environment calls as Linux and POSIX system calls. Small helpers
// translate open flags, file status, lock ranges and durations between the program's types and the
// system's. Operations that can fail mostly return true on failure and leave the reason in errno,
// while yes-or-no questions such as MayWrite or ProcessExists return true for yes. A single static
// object serves the whole process. CurrentEnv hands it out unless a tScopedEnv has put another
// environment in the Installed slot, which its destructor sets back.
timespec WallClock() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  return Ts;
}

// Describes Len bytes from Offset, counted from the start of the file. By the rule of fcntl locks,
// a Len of 0 reaches to the end of the file, however far it grows.
struct flock Range(short Type, std::uint64_t Offset, std::uint64_t Len) {
  // The zeroing matters: the F_OFD_ lock calls demand an l_pid of 0 and answer EINVAL otherwise.
  struct flock L {};
  L.l_type = Type;
  L.l_whence = SEEK_SET;
  L.l_start = static_cast<off_t>(Offset);
  L.l_len = static_cast<off_t>(Len);
  return L;
}

// The open(2) flags of F; -1 for an access kind that has none.
int OpenFlags(tOpenFlags F) {
  // The masked access bits index this table, so its order must agree with their values in
  // tOpenFlags. Index 3 yields -1, which Open turns into EINVAL.
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR, -1};
  int Flags = kAccess[F & kOpenAccessMask];
  if (Flags < 0) return -1;
  if ((F & ofCreate) != 0) Flags |= O_CREAT;
  if ((F & ofExclusive) != 0) Flags |= O_EXCL;
  if ((F & ofAppend) != 0) Flags |= O_APPEND;
  if ((F & ofNoWait) != 0) Flags |= O_NONBLOCK;
  if ((F & ofFolder) != 0) Flags |= O_DIRECTORY;
  if ((F & ofNoFollow) != 0) Flags |= O_NOFOLLOW;
  // Close-on-exec is set on every open, so a program started by exec does not inherit the
  // descriptor.
  return Flags | O_CLOEXEC;
}

// Shared by Stat, LinkStatus and FileStatus, so the three report alike. IsLink stays false after
// Stat, because stat(2) has already followed the link.
void TakeStatus(const struct stat& St, tHostStatus* Status) {
  Status->Device = static_cast<std::uint64_t>(St.st_dev);
  Status->Inode = static_cast<std::uint64_t>(St.st_ino);
  Status->Size = static_cast<std::int64_t>(St.st_size);
  Status->IsDirectory = S_ISDIR(St.st_mode);
  Status->IsRegular = S_ISREG(St.st_mode);
  Status->IsLink = S_ISLNK(St.st_mode);
  Status->IsPipe = S_ISFIFO(St.st_mode);
  Status->IsSocket = S_ISSOCK(St.st_mode);
  // Keeps the permission, set-id and sticky bits and drops the file type, which the Is fields
  // carry: 0100644 becomes 0644.
  Status->Mode = static_cast<unsigned>(St.st_mode & 07777);
  Status->Owner = static_cast<std::uint32_t>(St.st_uid);
  Status->Group = static_cast<std::uint32_t>(St.st_gid);
  Status->ModifySec = static_cast<std::int64_t>(St.st_mtim.tv_sec);
  Status->ModifyNsec = static_cast<std::int64_t>(St.st_mtim.tv_nsec);
  Status->ChangeSec = static_cast<std::int64_t>(St.st_ctim.tv_sec);
  Status->ChangeNsec = static_cast<std::int64_t>(St.st_ctim.tv_nsec);
  Status->AccessSec = static_cast<std::int64_t>(St.st_atim.tv_sec);
  Status->AccessNsec = static_cast<std::int64_t>(St.st_atim.tv_nsec);
}

// Splits Ms so that tv_nsec stays below one second, as nanosleep requires: 1500 gives 1 s and
// 500000000 ns.
timespec Duration(std::uint32_t Ms) {
  timespec Req{};
  Req.tv_sec = static_cast<time_t>(Ms / 1000);
  Req.tv_nsec = static_cast<long>(Ms % 1000) * 1000000L;
  return Req;
}

// The LocalNow cache is the only state kept between calls. It is written without a lock, so calls
// of LocalNow must not overlap.
class tPosixEnv final : public tEnv {
 public:
  // Mode counts only when the call creates the file, and the umask is then taken from it.
  bool Open(const std::string& Path, tOpenFlags Flags, unsigned Mode, int* Fd) override {
    const int OsFlags = OpenFlags(Flags);
    if (OsFlags < 0) {
      *Fd = -1;
      // No system call has run at this point, so errno is set by hand for callers that read it
      // after a failure.
      errno = EINVAL;
      return true;
    }
    *Fd = open(Path.c_str(), OsFlags, static_cast<mode_t>(Mode));
    return *Fd < 0;
  }
  // The error of close(2) is not asked for: a file whose data matters was
  // synced before it is closed, and the descriptor is gone either way.
  void Close(int Fd) override { close(Fd); }
  bool Stat(const std::string& Path, tHostStatus* Status) override {
    struct stat St;
    if (stat(Path.c_str(), &St) != 0) return true;
    TakeStatus(St, Status);
    return false;
  }
  bool LinkStatus(const std::string& Path, tHostStatus* Status) override {
    struct stat St;
    if (lstat(Path.c_str(), &St) != 0) return true;
    TakeStatus(St, Status);
    return false;
  }
  // Success may bring fewer bytes than Len, and *Got is 0 at the end of the file. The descriptor's
  // own position is neither used nor moved.
  bool ReadAt(int Fd, void* Buf, std::size_t Len, std::uint64_t Offset, std::size_t* Got) override {
    *Got = 0;
    ssize_t N;
    // EINTR means that a signal came before any byte was moved, so repeating the call neither
    // loses nor doubles data.
    do {
      N = pread(Fd, Buf, Len, static_cast<off_t>(Offset));
    } while (N < 0 && errno == EINTR);
    if (N < 0) return true;
    *Got = static_cast<std::size_t>(N);
    return false;
  }
  // With Append set, Offset is ignored and the bytes go where write(2) puts them: at the end of
  // the file if it was opened with ofAppend, else at the descriptor's position. *Put may be less
  // than Len on success, and the rest is left to the caller.
  bool Write(int Fd, const void* Buf, std::size_t Len, std::uint64_t Offset, bool Append,
             std::size_t* Put) override {
    *Put = 0;
    ssize_t N;
    do {
      N = Append ? write(Fd, Buf, Len) : pwrite(Fd, Buf, Len, static_cast<off_t>(Offset));
    } while (N < 0 && errno == EINTR);
    if (N < 0) return true;
    *Put = static_cast<std::size_t>(N);
    return false;
  }
  bool Sync(int Fd) override { return fsync(Fd) != 0; }
  bool Truncate(int Fd, std::uint64_t Length) override { return ftruncate(Fd, static_cast<off_t>(Length)) != 0; }
  // An existing To is replaced in one step. When both names are already links to the same file,
  // rename(2) does nothing and still reports success.
  bool Rename(const std::string& From, const std::string& To) override {
    return rename(From.c_str(), To.c_str()) != 0;
  }
  // Swaps the two names in one step, so both must exist and neither is missing in between.
  bool Exchange(const std::string& A, const std::string& B) override {
    if (renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE) == 0) return false;
    // EINVAL: a file system without the flag; ENOSYS: a kernel without the call.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) errno = ENOTSUP;
    return true;
  }
  // PlaceNewFile falls back to Link only on ENOTSUP, so the ways of refusing the flag or the call
  // are folded into that code. EEXIST passes unchanged and tells the caller that the name is
  // taken.
  bool RenameNoReplace(const std::string& From, const std::string& To) override {
    if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return false;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) errno = ENOTSUP;
    return true;
  }
  // link(2) fails with EEXIST when To exists, so the fallback in PlaceNewFile keeps the promise
  // never to replace a file.
  bool Link(const std::string& From, const std::string& To) override {
    if (link(From.c_str(), To.c_str()) == 0) return false;
    // vfat answers EPERM, network file systems often EOPNOTSUPP.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) errno = ENOTSUP;
    return true;
  }
  bool Remove(const std::string& Path) override { return unlink(Path.c_str()) != 0; }
  bool FileStatus(int Fd, tHostStatus* Status) override {
    struct stat St;
    if (fstat(Fd, &St) != 0) return true;
    TakeStatus(St, Status);
    return false;
  }
  bool SetTimes(const std::string& Path, const tFileTimes& Times) override {
    // utimensat fixes the order: access time first, modification time second.
    struct timespec T[2];
    T[0].tv_sec = static_cast<time_t>(Times.AccessSec);
    T[0].tv_nsec = static_cast<long>(Times.AccessNsec);
    T[1].tv_sec = static_cast<time_t>(Times.ModifySec);
    T[1].tv_nsec = static_cast<long>(Times.ModifyNsec);
    return utimensat(AT_FDCWD, Path.c_str(), T, 0) != 0;
  }
  bool SetMode(const std::string& Path, unsigned Mode) override {
    return chmod(Path.c_str(), static_cast<mode_t>(Mode & 07777u)) != 0;
  }
  bool SetDescriptorMode(int Fd, unsigned Mode) override { return fchmod(Fd, static_cast<mode_t>(Mode & 07777u)) != 0; }
  // An id of -1 leaves that owner or group as it is; SetDescriptorGroup relies on this. The 64-bit
  // parameters can hold -1 beside every 32-bit id.
  bool SetDescriptorOwner(int Fd, std::int64_t Owner, std::int64_t Group) override {
    return fchown(Fd, static_cast<uid_t>(Owner), static_cast<gid_t>(Group)) != 0;
  }
  std::uint32_t EffectiveUser() override { return static_cast<std::uint32_t>(geteuid()); }
  std::uint32_t EffectiveGroup() override { return static_cast<std::uint32_t>(getegid()); }
  // access(2) judges by the real user and group, not by the effective ones that EffectiveUser and
  // EffectiveGroup return.
  bool MayWrite(const std::string& Path) override { return access(Path.c_str(), W_OK) == 0; }
  bool ReadLink(const std::string& Path, std::string* Target) override {
    char Buf[PATH_MAX];
    const ssize_t N = readlink(Path.c_str(), Buf, sizeof Buf);
    if (N < 0) return true;
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // too long. It adds no terminating zero either, hence the explicit length below.
    if (static_cast<std::size_t>(N) >= sizeof Buf) {
      errno = ENAMETOOLONG;
      return true;
    }
    Target->assign(Buf, static_cast<std::size_t>(N));
    return false;
  }
  bool CanonicalPath(const std::string& Path, std::string* Canonical) override {
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free.
    std::unique_ptr<char, void (*)(void*)> P(realpath(Path.c_str(), nullptr), std::free);
    if (!P) return true;
    *Canonical = P.get();
    return false;
  }
  bool WorkingFolder(std::string* Folder) override {
    char Buf[PATH_MAX];
    if (!getcwd(Buf, sizeof Buf)) return true;
    *Folder = Buf;
    return false;
  }
  // A length of 0 means up to the end of the file. This only starts the writing of data pages;
  // durability still needs Sync, as in the second pass of SyncFiles.
  void StartWriteback(int Fd) override { (void)sync_file_range(Fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
  bool Reserve(int Fd, std::uint64_t Length) override {
    // posix_fallocate returns its error code rather than setting errno, so a real failure is
    // copied there below. It also lengthens a file shorter than Length.
    const int Rc = posix_fallocate(Fd, 0, static_cast<off_t>(Length));
    // A file system that cannot reserve counts as success, so false does not prove that the space
    // is set aside.
    if (Rc == 0 || Rc == EOPNOTSUPP || Rc == EINVAL) return false;
    errno = Rc;
    return true;
  }
  bool MakeBlocking(int Fd) override {
    // The present flags are read first so that clearing O_NONBLOCK keeps the others, such as
    // O_APPEND.
    const int Flags = fcntl(Fd, F_GETFL);
    return Flags < 0 || fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0;
  }
  // The kernel grants a write lease only while the file is open nowhere else, so false means that
  // no other open of it existed at that moment.
  bool ProbeWriteLease(int Fd) override {
    if (fcntl(Fd, F_SETLEASE, F_WRLCK) != 0) return true;
    (void)fcntl(Fd, F_SETLEASE, F_UNLCK);  // giving up a lease this descriptor holds cannot fail
    return false;
  }
  int ProcessId() override { return static_cast<int>(getpid()); }
  bool ProcessExists(int Pid) override {
    // To kill(2), 0 and negative numbers stand for groups of processes, not for one process.
    if (Pid <= 0) return false;
    // Signal 0 is only a check and delivers nothing. A failure such as EPERM still proves that the
    // process exists; only ESRCH says that it does not.
    return kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH;
  }
  bool ListFolder(const std::string& Path, std::vector<tDirEntry>* Entries) override {
    Entries->clear();
    std::unique_ptr<DIR, int (*)(DIR*)> D(opendir(Path.c_str()), closedir);
    if (!D) return true;
    while (dirent* E = readdir(D.get())) {
      const std::string_view Name = E->d_name;
      if (Name == "." || Name == "..") continue;
      tDirEntry Entry;
      Entry.Name = std::string(Name);
      // The type in the entry usually saves a stat per name. Only links and unknown types are
      // looked up, through the link, so a link to a folder counts as a folder and a dangling one
      // is listed as a non-folder.
      if (E->d_type == DT_DIR) {
        Entry.IsDirectory = true;
      } else if (E->d_type == DT_UNKNOWN || E->d_type == DT_LNK) {
        struct stat St;
        Entry.IsDirectory = fstatat(dirfd(D.get()), E->d_name, &St, 0) == 0 && S_ISDIR(St.st_mode);
      }
      Entries->push_back(std::move(Entry));
    }
    return false;
  }
  // Name points into the buffer of readdir and holds only during the call of Take, which must copy
  // what it wants to keep.
  bool ListFolderNames(const std::string& Path, const std::function<void(std::string_view Name)>& Take) override {
    std::unique_ptr<DIR, int (*)(DIR*)> D(opendir(Path.c_str()), closedir);
    if (!D) return true;
    while (dirent* E = readdir(D.get())) {
      const std::string_view Name = E->d_name;
      if (Name != "." && Name != "..") Take(Name);
    }
    return false;
  }
  bool MakeFolder(const std::string& Path) override { return mkdir(Path.c_str(), 0777) != 0; }
  bool RemoveFolder(const std::string& Path) override { return rmdir(Path.c_str()) != 0; }
  // LOCK_NB makes a lock held elsewhere an immediate failure instead of a wait.
  bool LockFile(int Fd, bool Exclusive) override { return flock(Fd, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0; }
  // These locks belong to the open file, not to the process: two separate opens in one process
  // conflict, and closing another descriptor of the same file does not drop them.
  bool LockRange(int Fd, std::uint64_t Offset, std::uint64_t Len, bool Exclusive) override {
    struct flock L = Range(Exclusive ? F_WRLCK : F_RDLCK, Offset, Len);
    return fcntl(Fd, F_OFD_SETLK, &L) != 0;
  }
  void UnlockRange(int Fd, std::uint64_t Offset, std::uint64_t Len) override {
    struct flock L = Range(F_UNLCK, Offset, Len);
    (void)fcntl(Fd, F_OFD_SETLK, &L);  // dropping a lock of ours cannot fail for a valid descriptor
  }
  bool OtherLocksRange(int Fd, std::uint64_t Offset, std::uint64_t Len) override {
    struct flock L = Range(F_WRLCK, Offset, Len);
    // A write lock conflicts with shared and exclusive locks alike, so asking for one finds either
    // kind. The kernel sets l_type to F_UNLCK when nothing is in the way; locks held through Fd
    // itself do not count.
    return fcntl(Fd, F_OFD_GETLK, &L) == 0 && L.l_type != F_UNLCK;
  }
  bool LeasesUsable() override { return true; }
  int StopSignal() override { return HandledStopSignal(); }
  // True means that the variable is set, even to an empty value. When it is not, *Value is left
  // alone.
  bool EnvironmentVariable(const std::string& Name, std::string* Value) override {
    const char* V = std::getenv(Name.c_str());
    if (V == nullptr) return false;
    *Value = V;
    return true;
  }

  tLocalTime LocalNow() override {
    timespec Ts = WallClock();
    // One second's local time is worked out once: a run that logs a line per
    // message asks for it hundreds of thousands of times.
    if (Ts.tv_sec == KnownSecond) {
      tLocalTime T = KnownTime;
      // The stored milliseconds date from the first call in this second, so they are replaced in
      // the copy.
      T.Msec = static_cast<int>(Ts.tv_nsec / 1000000);
      return T;
    }
    std::tm Tm{};
    tLocalTime T;
    // A failed conversion returns the default time and leaves the cache as it was.
    if (localtime_r(&Ts.tv_sec, &Tm) == nullptr) return T;
    T.Year = Tm.tm_year + 1900;
    T.Month = Tm.tm_mon + 1;
    T.Day = Tm.tm_mday;
    T.Hour = Tm.tm_hour;
    T.Min = Tm.tm_min;
    T.Sec = Tm.tm_sec > 59 ? 59 : Tm.tm_sec;  // a leap second stays a valid time
    T.Msec = static_cast<int>(Ts.tv_nsec / 1000000);
    KnownSecond = Ts.tv_sec;
    KnownTime = T;
    return T;
  }
  // Wraps to 0 after 2^32 ms, about 49.7 days, so compare values by unsigned subtraction: from
  // 0xFFFFFFF0 to 0x10 gives 32. It follows the wall clock and jumps when that is set.
  std::uint32_t MillisecondCounter() override {
    timespec Ts = WallClock();
    return static_cast<std::uint32_t>(Ts.tv_sec) * 1000u + static_cast<std::uint32_t>(Ts.tv_nsec / 1000000);
  }
  // Coarse reads the time of the kernel's last tick, which is cheaper but may lag a little behind.
  std::int64_t WallClockNs(bool Coarse) override {
    timespec Ts{};
    clock_gettime(Coarse ? CLOCK_REALTIME_COARSE : CLOCK_REALTIME, &Ts);  // cannot fail: the clock exists
    return static_cast<std::int64_t>(Ts.tv_sec) * 1000000000 + static_cast<std::int64_t>(Ts.tv_nsec);
  }
  void SleepMs(std::uint32_t Ms) override {
    FlushOutput();  // a waiting run shows what it waits for
    // A signal that is handled cuts the sleep short (nanosleep returns EINTR), so
    // a caller waiting in a loop can notice a request to stop.
    timespec Req = Duration(Ms);
    nanosleep(&Req, nullptr);
  }
  bool SleepUnlessStopped(std::uint32_t Ms) override {
    FlushOutput();
    // Slices keep the reaction short even when the signal arrives between the
    // check and the start of nanosleep.
    constexpr std::uint32_t kSliceMs = 100;
    // A wait of 250 ms runs as slices of 100, 100 and 50, with a look at the stop signal before
    // each. With Ms 0 only the check at the end runs.
    while (Ms > 0) {
      if (StopSignal() != 0) return true;
      std::uint32_t Part = Ms < kSliceMs ? Ms : kSliceMs;
      timespec Req = Duration(Part);
      timespec Rem{};
      while (nanosleep(&Req, &Rem) != 0 && errno == EINTR) {
        if (StopSignal() != 0) return true;
        // Sleeping on for the remainder keeps the total right when a signal other than a stop
        // request interrupts the slice.
        Req = Rem;
      }
      Ms -= Part;
    }
    // Catches a stop signal that arrived during the last slice.
    return StopSignal() != 0;
  }

 private:
  // The second LocalNow last worked out, and its local time.
  std::time_t KnownSecond = -1;
  tLocalTime KnownTime;
};

// Made at compile time and never destroyed (trivially destructible): no
// exit-time registration, which could allocate during a run whose heap use
// the leak check compares.
constinit tPosixEnv ThePosixEnv;
// Adding a member that owns memory, such as a std::string, fails the build here.
static_assert(std::is_trivially_destructible_v<tPosixEnv>);
// Null stands for the POSIX environment. The slot does not own what it points to.
tEnv* Installed = nullptr;

}  // namespace

tEnv& PosixEnv() { return ThePosixEnv; }

tEnv& CurrentEnv() { return Installed != nullptr ? *Installed : PosixEnv(); }

// Env must outlive this object. Scopes may nest but must end in reverse order, as each puts back
// the pointer it found.
tScopedEnv::tScopedEnv(tEnv& Env) : Before(Installed) { Installed = &Env; }

tScopedEnv::~tScopedEnv() { Installed = Before; }

}  // namespace torv
