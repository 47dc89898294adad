// tEnv: what the tool asks of the operating system — files by descriptor,
// folders, locks, the clock and sleeping — behind one interface, so that tests
// can hand down a fake that fails on demand or lets time pass at once. Every
// user is given the one it works through (tFile at its open, the functions of
// fs.h and clock.h with each call); the program's entry points hand down
// the current one (CurrentEnv).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace torv {

// An entry of a folder listing.
struct tDirEntry {
  std::string Name;  // the name inside the directory, as stored
  bool IsDirectory = false;
};

// What stat(2) tells of a host path (symbolic links followed; LinkStatus
// tells of a link itself).
struct tHostStatus {
  std::uint64_t Device = 0, Inode = 0;
  std::int64_t Size = 0;
  bool IsDirectory = false, IsRegular = false;
  bool IsLink = false;  // a symbolic link (only LinkStatus sees one)
  bool IsPipe = false, IsSocket = false;  // a named pipe, a socket
  unsigned Mode = 0;  // permission bits
  std::uint32_t Owner = 0, Group = 0;
  // The last change of the contents, and of the contents or the attributes.
  std::int64_t ModifySec = 0, ModifyNsec = 0;
  std::int64_t ChangeSec = 0, ChangeNsec = 0;
  std::int64_t AccessSec = 0, AccessNsec = 0;  // the last read
};

// The time stamps SetTimes gives a file: its last read and last change.
struct tFileTimes {
  std::int64_t AccessSec = 0, AccessNsec = 0;
  std::int64_t ModifySec = 0, ModifyNsec = 0;
};

// How Open opens a file: one access kind and any of the options, or-ed.
enum tOpenFlags : unsigned {
  ofRead = 0,
  ofWrite = 1,
  ofReadWrite = 2,
  ofCreate = 1u << 2,     // made when missing, with the permission bits given less the umask
  ofExclusive = 1u << 3,  // with ofCreate: fails with EEXIST when the name exists
  ofAppend = 1u << 4,     // every write goes to the end of the file
  ofNoWait = 1u << 5,     // neither the open (of a pipe, say) nor a later read or write waits
  ofFolder = 1u << 6,     // only a folder opens (for reading, to sync its names)
  ofNoFollow = 1u << 7,   // a symbolic link as the last component fails the open (ELOOP)
};
inline constexpr unsigned kOpenAccessMask = 3;  // the access kind of a tOpenFlags
constexpr tOpenFlags operator|(tOpenFlags A, tOpenFlags B) {
  return static_cast<tOpenFlags>(static_cast<unsigned>(A) | static_cast<unsigned>(B));
}

// Every fallible operation returns true on failure and leaves the cause in
// errno, as the system call it stands for does. Paths are host paths.
class tEnv {
 public:

  // Files.
  // Mode: the permission bits of a file ofCreate makes. The descriptor is not
  // inherited by programs this one starts.
  [[nodiscard]] virtual bool Open(const std::string& Path, tOpenFlags Flags, unsigned Mode, int* Fd) = 0;
  virtual void Close(int Fd) = 0;
  [[nodiscard]] virtual bool Stat(const std::string& Path, tHostStatus* Status) = 0;
  // Stat of the name itself: a symbolic link is not followed (lstat(2)).
  [[nodiscard]] virtual bool LinkStatus(const std::string& Path, tHostStatus* Status) = 0;
  // One read of up to Len bytes at Offset; *Got receives the count.
  [[nodiscard]] virtual bool ReadAt(int Fd, void* Buf, std::size_t Len, std::uint64_t Offset, std::size_t* Got) = 0;
  // One write of up to Len bytes, at Offset or (Append) at the end of the
  // file; *Put receives the count.
  [[nodiscard]] virtual bool Write(int Fd, const void* Buf, std::size_t Len, std::uint64_t Offset, bool Append,
                                   std::size_t* Put) = 0;
  [[nodiscard]] virtual bool Sync(int Fd) = 0;
  [[nodiscard]] virtual bool Truncate(int Fd, std::uint64_t Length) = 0;
  [[nodiscard]] virtual bool Rename(const std::string& From, const std::string& To) = 0;
  // Swaps the files two existing names stand for, in one step (renameat2(2)
  // RENAME_EXCHANGE); fails with ENOTSUP where the system or the file system
  // cannot.
  [[nodiscard]] virtual bool Exchange(const std::string& A, const std::string& B) = 0;
  // Renames From to To only while no entry is named To (renameat2(2)
  // RENAME_NOREPLACE): fails with EEXIST when one is, with ENOTSUP where the
  // system or the file system cannot tell.
  [[nodiscard]] virtual bool RenameNoReplace(const std::string& From, const std::string& To) = 0;
  // A second name To for the file From (link(2)); fails with EEXIST when To
  // exists, with ENOTSUP where the file system keeps no second names.
  [[nodiscard]] virtual bool Link(const std::string& From, const std::string& To) = 0;
  [[nodiscard]] virtual bool Remove(const std::string& Path) = 0;

  // Attributes, links and names.
  [[nodiscard]] virtual bool FileStatus(int Fd, tHostStatus* Status) = 0;  // fstat(2)
  [[nodiscard]] virtual bool SetTimes(const std::string& Path, const tFileTimes& Times) = 0;  // links followed
  [[nodiscard]] virtual bool SetMode(const std::string& Path, unsigned Mode) = 0;  // the low 12 bits
  [[nodiscard]] virtual bool SetDescriptorMode(int Fd, unsigned Mode) = 0;
  // The owner and the group of an open file; -1 leaves one as it is.
  [[nodiscard]] virtual bool SetDescriptorOwner(int Fd, std::int64_t Owner, std::int64_t Group) = 0;
  // The effective user and group the process acts as (geteuid, getegid).
  virtual std::uint32_t EffectiveUser() = 0;
  virtual std::uint32_t EffectiveGroup() = 0;
  // Whether the process may open Path for writing (access(2) W_OK).
  virtual bool MayWrite(const std::string& Path) = 0;
  // The text of the symbolic link Path (readlink(2)); ENAMETOOLONG for one
  // longer than PATH_MAX.
  [[nodiscard]] virtual bool ReadLink(const std::string& Path, std::string* Target) = 0;
  // The canonical absolute path of an existing Path (realpath(3)).
  [[nodiscard]] virtual bool CanonicalPath(const std::string& Path, std::string* Canonical) = 0;
  [[nodiscard]] virtual bool WorkingFolder(std::string* Folder) = 0;  // getcwd(3)
  // Asks the disk to start writing the file's data without waiting for it
  // (sync_file_range(2)); an error shows in the Sync that follows.
  virtual void StartWriteback(int Fd) = 0;
  // Reserves Length bytes for the file (posix_fallocate(3)); a file system
  // that cannot reserve passes.
  [[nodiscard]] virtual bool Reserve(int Fd, std::uint64_t Length) = 0;
  // Makes later reads and writes of Fd wait again (clears ofNoWait).
  [[nodiscard]] virtual bool MakeBlocking(int Fd) = 0;
  // Takes a write lease on Fd and gives it back at once (F_SETLEASE): fails
  // with EAGAIN while any other open of the file exists.
  [[nodiscard]] virtual bool ProbeWriteLease(int Fd) = 0;

  // Processes.
  virtual int ProcessId() = 0;
  // Whether process Pid exists (kill(2) with signal 0; one of another user
  // counts).
  virtual bool ProcessExists(int Pid) = 0;

  // Folders. A listing holds every entry but "." and "..", in no order.
  [[nodiscard]] virtual bool ListFolder(const std::string& Path, std::vector<tDirEntry>* Entries) = 0;
  // The same names, handed to Take one by one as they are read, so that a
  // large folder is never held as a listing besides what Take keeps of it.
  [[nodiscard]] virtual bool ListFolderNames(const std::string& Path,
                                             const std::function<void(std::string_view Name)>& Take) = 0;
  [[nodiscard]] virtual bool MakeFolder(const std::string& Path) = 0;
  [[nodiscard]] virtual bool RemoveFolder(const std::string& Path) = 0;

  // Locks: flock(2) on an open file; Exclusive or shared, never waiting.
  [[nodiscard]] virtual bool LockFile(int Fd, bool Exclusive) = 0;
  // Byte-range locks owned by the open file description (F_OFD_SETLK): Len
  // bytes at Offset locked without waiting, or unlocked; and whether another
  // description holds a lock that conflicts with an exclusive one there.
  [[nodiscard]] virtual bool LockRange(int Fd, std::uint64_t Offset, std::uint64_t Len, bool Exclusive) = 0;
  virtual void UnlockRange(int Fd, std::uint64_t Offset, std::uint64_t Len) = 0;
  virtual bool OtherLocksRange(int Fd, std::uint64_t Offset, std::uint64_t Len) = 0;
  // Whether the kernel's write-lease test for other opens may be used (see
  // platform/file.cc); false makes a deny-all open scan /proc instead.
  virtual bool LeasesUsable() = 0;

  // Stop requests: the signal that asked the run to stop, 0 while none did.
  virtual int StopSignal() = 0;

  // The process environment: true when variable Name is set, its value then
  // in *Value (getenv(3)); false, *Value untouched, when it is not.
  virtual bool EnvironmentVariable(const std::string& Name, std::string* Value) = 0;

  // The clock.
  virtual tLocalTime LocalNow() = 0;
  virtual std::uint32_t MillisecondCounter() = 0;  // wrapping at 32 bits
  // The wall clock in nanoseconds since 1970-01-01 00:00 UTC, as file time
  // stamps count; Coarse: the cheaper clock ticking a few milliseconds apart.
  virtual std::int64_t WallClockNs(bool Coarse = false) = 0;
  virtual void SleepMs(std::uint32_t Ms) = 0;
  // Sleeps Ms milliseconds unless a stop is requested before or during the
  // sleep; true when it ended because of a stop request.
  [[nodiscard]] virtual bool SleepUnlessStopped(std::uint32_t Ms) = 0;

 protected:
  // Never destroyed through this interface; so the POSIX one, a constant
  // global, needs no exit-time destructor.
  ~tEnv() = default;
};

// The POSIX implementation, which is installed unless a test installs another.
tEnv& PosixEnv();
// The environment in use.
tEnv& CurrentEnv();

// Installs an environment for the lifetime of this object (the one before
// comes back when it ends). Tests install fakes this way; scopes nest.
class tScopedEnv {
 public:
  explicit tScopedEnv(tEnv& Env);
  ~tScopedEnv();
  tScopedEnv(const tScopedEnv&) = delete;
  tScopedEnv& operator=(const tScopedEnv&) = delete;

 private:
  tEnv* Before;
};

}  // namespace torv
