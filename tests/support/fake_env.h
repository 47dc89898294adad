// tFakeEnv: the POSIX environment with faults on demand (the Nth read, write,
// sync, folder sync, truncation, rename, status, attribute change or link
// read fails, new files whose names hold a given text cannot be made, names
// cannot be swapped), a mode that removes and
// renames nothing outside one folder, and a clock that stands still until
// something sleeps, when it moves on at once.
// Install it with tScopedEnv (platform/env.h); it installs itself when asked to.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"

namespace torv {

class tFakeEnv : public tEnv {
 public:
  // Counting from now, the Nth call of the kind on a file whose host path
  // contains PathPart (every file when empty) fails with Errno (1 is the next
  // one; 0 takes the fault away). A fault fires once. A rename (or an
  // exchange of two names, a no-replace rename, a link) counts when either
  // name contains PathPart.
  void FailRead(int Nth, std::string PathPart = "", int Errno = EIO) { Reads = {Nth, Errno, std::move(PathPart)}; }
  void FailWrite(int Nth, std::string PathPart = "", int Errno = EIO) { Writes = {Nth, Errno, std::move(PathPart)}; }
  // The Nth write and the Times - 1 matching ones after it fail.
  void FailWrites(int Nth, int Times, std::string PathPart = "", int Errno = EIO) {
    Writes = {Nth, Errno, std::move(PathPart), Times - 1};
  }
  void FailSync(int Nth, std::string PathPart = "", int Errno = EIO) { Syncs = {Nth, Errno, std::move(PathPart)}; }
  void FailTruncate(int Nth, std::string PathPart = "", int Errno = EIO) {
    Truncates = {Nth, Errno, std::move(PathPart)};
  }
  // The same for the syncs of folders alone (the syncs of files do not count).
  void FailFolderSync(int Nth, std::string PathPart = "", int Errno = EIO) {
    FolderSyncs = {Nth, Errno, std::move(PathPart)};
  }
  void FailRename(int Nth, std::string PathPart = "", int Errno = EIO) {
    Renames = {Nth, Errno, std::move(PathPart)};
  }
  // The Nth rename and the Times - 1 matching ones after it fail.
  void FailRenames(int Nth, int Times, std::string PathPart = "", int Errno = EIO) {
    Renames = {Nth, Errno, std::move(PathPart), Times - 1};
  }
  void FailRemove(int Nth, std::string PathPart = "", int Errno = EIO) {
    Removes = {Nth, Errno, std::move(PathPart)};
  }
  // The status of a name or an open file (Stat, FileStatus: LinkStatus, which
  // every name lookup asks first, does not count); a
  // change of its attributes (time stamps, permission bits, owner) or a
  // reservation of space; a symbolic link's text or a canonical path.
  void FailStat(int Nth, std::string PathPart = "", int Errno = EIO) { Stats = {Nth, Errno, std::move(PathPart)}; }
  void FailAttributes(int Nth, std::string PathPart = "", int Errno = EPERM) {
    Attributes = {Nth, Errno, std::move(PathPart)};
  }
  void FailReadLink(int Nth, std::string PathPart = "", int Errno = EIO) {
    ReadLinks = {Nth, Errno, std::move(PathPart)};
  }
  // MayWrite answers false for a host path that contains PathPart (empty: no
  // such fault), as for a file or folder of another user.
  void DenyWriteAccess(std::string PathPart) { NoWritePart = std::move(PathPart); }
  // Opening with ofCreate a file whose host path contains PathPart fails with
  // Errno: EACCES as in a folder that takes no new file, EROFS as on a
  // read-only mount (empty: no such fault).
  void FailCreates(std::string PathPart, int Errno = EACCES) {
    CreatePart = std::move(PathPart);
    CreateErrno = Errno;
  }
  // The local time every LocalNow() answers; unset, the real one.
  void SetLocalNow(const tLocalTime& T) { Now = T; }
  // A stop requested by signal Sig, as the handlers would record it (0: none).
  void RequestStop(int Sig) { Stop = Sig; }
  // The process environment the fake shows: only the variables set here, so
  // that a test does not depend on the one it runs in.
  void SetEnvironmentVariable(const std::string& Name, const std::string& Value) { Variables[Name] = Value; }
  // Leases refused, as where the process neither owns the file nor has CAP_LEASE.
  void DisableLeases() { Leases = false; }
  // Exchange refused (ENOTSUP), as on a file system that cannot swap two names.
  void DisableExchange() { Exchanges = false; }
  // RenameNoReplace refused (ENOTSUP), as on vfat or an SMB share; and Link
  // too, as there, so that only an exclusive create can put a new file in place.
  void DisableNoReplace() { NoReplaces = false; }
  void DisableLinks() { Links = false; }
  // Another program at work: Hook is called with the host path a new name is
  // about to be given to — the target of a rename, a no-replace rename or a
  // link, the file an exclusive create makes — just before the call, which
  // then finds whatever Hook made there.
  void BeforeNewName(std::function<void(const std::string& Path)> Hook) { NewNameHook = std::move(Hook); }

  // The calls of each kind made so far on any file, failed ones included.
  struct tCalls {
    int Reads = 0, Writes = 0, Syncs = 0, Renames = 0;
    int FolderSyncs = 0;  // the syncs of folders among Syncs
  };
  const tCalls& Calls() const { return Counted; }
  // The host path of the call the last fault hit (a rename's name that
  // matched), empty while none has fired.
  const std::string& FiredOn() const { return FiredPath; }
  // The file whose sync failed gets the extended attribute kUnsyncedMark,
  // where the file system takes one (then UnsyncedMarked() is true), so that a
  // test can tell whether the run kept that file under some name.
  static constexpr char kUnsyncedMark[] = "user.torv.unsynced";
  bool UnsyncedMarked() const { return Marked; }
  std::uint64_t SleptMs() const { return Slept; }  // the time sleeping let pass
  int Sleeps() const { return SleepCalls; }

  // ---- confinement ----
  // Every remove, folder removal, rename, exchange, no-replace rename and
  // link whose host path (either name of two) lies outside Folder fails with
  // EACCES and is counted, so that nothing outside Folder is ever removed or
  // renamed. Names are judged after ".." and symbolic links of their folders
  // are resolved. Empty: no confinement (the default).
  void ConfineTo(const std::string& Folder);
  struct tRefusedOutside {
    int Removes = 0;      // removes of files and folders
    int RenamesOut = 0;   // renames, exchanges and links that would put a name outside
    int RenamesIn = 0;    // the others: only the name taken away lies outside
    std::string Last;     // the host path of the last one refused
  };
  const tRefusedOutside& RefusedOutside() const { return Refused; }

  // ---- power cuts ----
  // A file system that commits each folder on its own: every name change
  // (a rename or exchange, a new file, a new folder) is recorded with the
  // folders it changed, and counts as durable once each of them has been
  // synced (a sync of the folder through this environment) after it.
  // PowerCut undoes on disk, newest first, every change not durable yet, as a
  // power cut at this moment would: a rename goes back (the file it replaced
  // comes back), a new file or folder goes away. File contents are not
  // touched. Returns the number of changes undone.
  int PowerCut();
  // The changes that a power cut now would undo.
  int UnsyncedNameChanges() const { return static_cast<int>(NameChanges.size()); }
  // Whether a power cut now would take away the name Path (new, or renamed
  // or linked to), given as an absolute, normal path.
  bool NamePending(const std::string& Path) const;

  bool Open(const std::string& Path, tOpenFlags Flags, unsigned Mode, int* Fd) override;
  void Close(int Fd) override;
  bool Stat(const std::string& Path, tHostStatus* Status) override {
    return Fires(Stats, Path) || PosixEnv().Stat(Path, Status);
  }
  bool LinkStatus(const std::string& Path, tHostStatus* Status) override {
    return PosixEnv().LinkStatus(Path, Status);
  }
  bool ReadAt(int Fd, void* Buf, std::size_t Len, std::uint64_t Offset, std::size_t* Got) override;
  bool Write(int Fd, const void* Buf, std::size_t Len, std::uint64_t Offset, bool Append, std::size_t* Put) override;
  bool Sync(int Fd) override;
  bool Truncate(int Fd, std::uint64_t Length) override;
  bool Rename(const std::string& From, const std::string& To) override;
  bool Exchange(const std::string& A, const std::string& B) override;
  bool RenameNoReplace(const std::string& From, const std::string& To) override;
  bool Link(const std::string& From, const std::string& To) override;
  bool Remove(const std::string& Path) override {
    return RemoveRefused(Path) || Fires(Removes, Path) || PosixEnv().Remove(Path);
  }
  // Attributes, links and names: the POSIX calls, with the faults above.
  bool FileStatus(int Fd, tHostStatus* Status) override {
    return Fires(Stats, PathOf(Fd)) || PosixEnv().FileStatus(Fd, Status);
  }
  bool SetTimes(const std::string& Path, const tFileTimes& Times) override {
    return Fires(Attributes, Path) || PosixEnv().SetTimes(Path, Times);
  }
  bool SetMode(const std::string& Path, unsigned Mode) override {
    return Fires(Attributes, Path) || PosixEnv().SetMode(Path, Mode);
  }
  bool SetDescriptorMode(int Fd, unsigned Mode) override {
    return Fires(Attributes, PathOf(Fd)) || PosixEnv().SetDescriptorMode(Fd, Mode);
  }
  bool SetDescriptorOwner(int Fd, std::int64_t Owner, std::int64_t Group) override {
    return Fires(Attributes, PathOf(Fd)) || PosixEnv().SetDescriptorOwner(Fd, Owner, Group);
  }
  std::uint32_t EffectiveUser() override { return PosixEnv().EffectiveUser(); }
  std::uint32_t EffectiveGroup() override { return PosixEnv().EffectiveGroup(); }
  bool MayWrite(const std::string& Path) override {
    return (NoWritePart.empty() || Path.find(NoWritePart) == std::string::npos) && PosixEnv().MayWrite(Path);
  }
  bool ReadLink(const std::string& Path, std::string* Target) override {
    return Fires(ReadLinks, Path) || PosixEnv().ReadLink(Path, Target);
  }
  bool CanonicalPath(const std::string& Path, std::string* Canonical) override {
    return Fires(ReadLinks, Path) || PosixEnv().CanonicalPath(Path, Canonical);
  }
  bool WorkingFolder(std::string* Folder) override { return PosixEnv().WorkingFolder(Folder); }
  void StartWriteback(int Fd) override { PosixEnv().StartWriteback(Fd); }
  bool Reserve(int Fd, std::uint64_t Length) override {
    return Fires(Attributes, PathOf(Fd)) || PosixEnv().Reserve(Fd, Length);
  }
  bool MakeBlocking(int Fd) override { return PosixEnv().MakeBlocking(Fd); }
  bool ProbeWriteLease(int Fd) override { return PosixEnv().ProbeWriteLease(Fd); }
  int ProcessId() override { return PosixEnv().ProcessId(); }
  bool ProcessExists(int Pid) override { return PosixEnv().ProcessExists(Pid); }

  bool ListFolder(const std::string& Path, std::vector<tDirEntry>* Entries) override {
    return PosixEnv().ListFolder(Path, Entries);
  }
  bool ListFolderNames(const std::string& Path, const std::function<void(std::string_view Name)>& Take) override {
    return PosixEnv().ListFolderNames(Path, Take);
  }
  bool MakeFolder(const std::string& Path) override;
  bool RemoveFolder(const std::string& Path) override { return RemoveRefused(Path) || PosixEnv().RemoveFolder(Path); }
  bool LockFile(int Fd, bool Exclusive) override { return PosixEnv().LockFile(Fd, Exclusive); }
  bool LockRange(int Fd, std::uint64_t Offset, std::uint64_t Len, bool Exclusive) override {
    return PosixEnv().LockRange(Fd, Offset, Len, Exclusive);
  }
  void UnlockRange(int Fd, std::uint64_t Offset, std::uint64_t Len) override { PosixEnv().UnlockRange(Fd, Offset, Len); }
  bool OtherLocksRange(int Fd, std::uint64_t Offset, std::uint64_t Len) override {
    return PosixEnv().OtherLocksRange(Fd, Offset, Len);
  }
  bool LeasesUsable() override { return Leases; }
  int StopSignal() override { return Stop; }
  bool EnvironmentVariable(const std::string& Name, std::string* Value) override {
    const auto It = Variables.find(Name);
    if (It == Variables.end()) return false;
    *Value = It->second;
    return true;
  }

  tLocalTime LocalNow() override { return Now ? *Now : PosixEnv().LocalNow(); }
  std::uint32_t MillisecondCounter() override { return static_cast<std::uint32_t>(kCounterStart + Slept); }
  std::int64_t WallClockNs(bool Coarse) override { return PosixEnv().WallClockNs(Coarse); }
  void SleepMs(std::uint32_t Ms) override;
  bool SleepUnlessStopped(std::uint32_t Ms) override;

 private:
  // ---- confinement ----
  bool Outside(const std::string& Path) const;
  // True (errno EACCES) when the call is refused; counted then.
  bool RemoveRefused(const std::string& Path);
  bool RenameRefused(const std::string& From, const std::string& To);
  std::string Confined;  // the folder, resolved, with a trailing '/'
  tRefusedOutside Refused;

  // ---- power cuts ----
  struct tNameChange {
    enum tKind { kNewFile, kNewFolder, kRename, kExchange } Kind;
    std::string A, B;                  // the path (new file or folder), or From and To (A and B)
    std::set<std::string> Pending;     // the folders not synced since
    std::optional<std::string> Replaced;  // a rename's target file before, by its bytes
  };
  void RecordNameChange(tNameChange Change);
  void FolderSynced(const std::string& Folder);
  std::vector<tNameChange> NameChanges;

  struct tFault {
    int Nth = 0;
    int Errno = 0;
    std::string PathPart;
    int Again = 0;  // matching calls after the Nth that fail as well
  };
  // Counts a call on Path against F; true (errno set) when this one is to fail.
  bool Fires(tFault& F, const std::string& Path);
  // Counts a rename or exchange of the two names against Renames.
  bool RenameFires(const std::string& From, const std::string& To);
  // The host path a descriptor was opened under.
  std::string PathOf(int Fd) const;

  static constexpr std::uint64_t kCounterStart = 1000000;
  tFault Reads, Writes, Syncs, FolderSyncs, Truncates, Renames, Removes;
  tFault Stats, Attributes, ReadLinks;
  std::string NoWritePart;
  tCalls Counted;
  std::string FiredPath;
  bool Marked = false;
  std::string CreatePart;
  int CreateErrno = EACCES;
  std::map<int, std::string> OpenPaths;
  std::set<int> OpenFolders;  // the descriptors among them that are folders
  std::optional<tLocalTime> Now;
  bool Leases = true;
  bool Exchanges = true;
  bool NoReplaces = true;
  bool Links = true;
  std::function<void(const std::string&)> NewNameHook;
  void NewName(const std::string& Path) {
    if (NewNameHook) NewNameHook(Path);
  }
  int Stop = 0;
  std::map<std::string, std::string> Variables;
  std::uint64_t Slept = 0;
  int SleepCalls = 0;
};

// The three steps of putting a new file in place that can fail on disk, each
// with its fault and its counter: the write, the sync and the rename.
struct tFileFault {
  const char* Name;
  void (tFakeEnv::*Fail)(int Nth, std::string PathPart, int Errno);
  int tFakeEnv::tCalls::*Count;
};
inline constexpr tFileFault kFileFaults[] = {
    {"write", &tFakeEnv::FailWrite, &tFakeEnv::tCalls::Writes},
    {"sync", &tFakeEnv::FailSync, &tFakeEnv::tCalls::Syncs},
    {"rename", &tFakeEnv::FailRename, &tFakeEnv::tCalls::Renames},
};

// A tFakeEnv installed for the lifetime of the object.
class tInstalledFakeEnv : public tFakeEnv {
 public:
  tInstalledFakeEnv() : Scope(*this) {}

 private:
  tScopedEnv Scope;
};

}  // namespace torv
