// ReplaceFileContents: new file, fsync, swapped in for the old one, folder
// synced; an in-place rewrite only when the directory takes no new file.
#include "util/atomic_file.h"

#include <cerrno>
#include <string>

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace torv {

namespace {

unsigned TempCounter = 0;

bool WriteAll(tEnv& Env, int Fd, std::string_view Bytes, tError* Error) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    std::size_t N = 0;
    if (Env.Write(Fd, Bytes.data() + Done, Bytes.size() - Done, Done, false, &N)) {
      return Fail(Error, errno, "write the new file");
    }
    if (N == 0) return Fail(Error, ENOSPC, "write the new file");
    Done += N;
  }
  return false;
}

// Writes Bytes into the new file Fd, syncs and closes it; true on failure.
bool FillNewFile(tEnv& Env, int Fd, std::string_view Bytes, tError* Error) {
  const bool Failed = WriteAll(Env, Fd, Bytes, Error) || (Env.Sync(Fd) && Fail(Error, errno, "sync the new file"));
  Env.Close(Fd);
  return Failed;
}

// The fallback: new bytes over the old ones, then the length cut. Space is
// reserved first so that a full disk is found before anything is overwritten.
bool RewriteInPlace(tFile& File, std::string_view Bytes, tError* Error) {
  const std::int64_t OldSize = File.Size();
  if (OldSize < 0) return Fail(Error, EIO, "rewrite in place");
  if ((Bytes.size() > static_cast<std::uint64_t>(OldSize) && File.Reserve(Bytes.size())) ||
      File.WriteAt(0, Bytes.data(), Bytes.size()) || File.Truncate(Bytes.size()) || File.Sync()) {
    return Fail(Error, File.Error() != 0 ? File.Error() : EIO, "rewrite in place");
  }
  return false;
}

// The folder part of a host path, ending in '/' ("" for none).
std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Removes a file a replace or write no longer needs (the new file after a
// failure, the old one swapped out after success). A removal
// that fails changes nothing of the outcome: a temporary file left so carries
// the process id in its name, by which the next run's start-up finds and
// removes those of the files a run stores.
void Discard(tEnv& Env, const std::string& Path) { (void)Env.Remove(Path); }

}  // namespace

bool SyncDirectory(tEnv& Env, const std::string& Dir, tError* Error) {
  int Fd = -1;
  if (Env.Open(Dir.empty() ? "." : Dir, ofRead | ofFolder, 0, &Fd)) {
    // A folder this process may write to but not read can never be synced by
    // it, as on file systems that cannot sync a folder: the name changes are
    // as durable as the system makes them.
    return errno != EACCES && Fail(Error, errno, "open the folder");
  }
  // Some file systems cannot sync a directory (EINVAL).
  const bool Failed = Env.Sync(Fd) && errno != EINVAL && Fail(Error, errno, "sync the folder");
  Env.Close(Fd);
  return Failed;
}

bool WriteNewFile(tEnv& Env, std::string_view Name, std::string_view Bytes) {
  if (Name.empty()) return true;
  const std::string Path = ResolvePath(Env, Name);
  // ofExclusive: a file that exists, or appears meanwhile, makes the open fail.
  int Fd = -1;
  if (Env.Open(Path, ofWrite | ofCreate | ofExclusive | ofNoFollow, 0666, &Fd)) return true;
  // Without the folder synced the new name may not survive a crash.
  if (FillNewFile(Env, Fd, Bytes, nullptr) || SyncDirectory(Env, FolderOf(Path))) {
    Discard(Env, Path);
    return true;
  }
  return false;
}

bool ReplaceFileContents(tEnv& Env, std::string_view Name, std::string_view Bytes, bool* WasNotAtomic,
                         const tReplaceOptions& Options, tError* Error) {
  if (WasNotAtomic) *WasNotAtomic = false;
  if (Name.empty()) return Fail(Error, tError::kRefused, "no name");
  std::string Path;
  if (FollowLinks(Env, ResolvePath(Env, Name), &Path)) return Fail(Error, errno, "follow the link");
  tHostStatus Old;
  const bool Exists = !StatHostPath(Env, Path, &Old);
  if (Exists && !Old.IsRegular) return Fail(Error, tError::kRefused, "not a plain file");
  tFile Guard;
  if (Exists && Guard.Open(Env, Path, kAccessWrite + kDenyWrite)) {
    // Another program's open is no failure of the system's.
    return Fail(Error, Guard.SharingConflict() ? tError::kRefused : Guard.Error(), "open the file deny-write");
  }

  const std::string Dir = FolderOf(Path);
  const std::string Base = Path.substr(Dir.size());
  std::string Temp;
  int Fd = -1;
  int NoNewFile = 0;  // why no new file could be made
  for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
    Temp = Dir + "." + Base + "." + std::to_string(ProcessId(Env)) + "." + std::to_string(++TempCounter) + ".tmp";
    const unsigned Mode = !Exists && Options.NewFileMode >= 0 ? static_cast<unsigned>(Options.NewFileMode & 0777) : 0666;
    // Exclusive: the names are predictable, so a file or link someone put there
    // is never opened, only passed over.
    if (Env.Open(Temp, ofWrite | ofCreate | ofExclusive | ofNoFollow, Mode, &Fd)) {
      Fd = -1;
      NoNewFile = errno;
      if (NoNewFile != EEXIST) break;
    }
  }
  if (Fd < 0) {
    if (!Exists || !Options.AllowInPlace || (Options.BeforeInPlace && Options.BeforeInPlace(Path))) {
      return Fail(Error, NoNewFile, "create the new file");
    }
    if (WasNotAtomic) *WasNotAtomic = true;
    return RewriteInPlace(Guard, Bytes, Error);
  }
  if (Exists) {
    TakeOwnerAndMode(Env, Fd, Old);
  } else if (Options.NewFileMode >= 0) {
    SetDescriptorMode(Env, Fd, static_cast<unsigned>(Options.NewFileMode));
  }
  if (FillNewFile(Env, Fd, Bytes, Error)) {
    Discard(Env, Temp);
    return true;
  }
  // The old file is swapped out rather than replaced, and stays under the
  // temporary name until the change is durable, so that it can come back when
  // the folder cannot be synced. Where two names cannot be swapped, or the old
  // file is gone meanwhile, a rename puts the new one in place.
  bool Swapped = false;
  if (Exists) {
    Swapped = !Env.Exchange(Temp, Path);
    if (!Swapped && errno != ENOTSUP && errno != ENOENT) {
      Fail(Error, errno, "swap the new file in");
      Discard(Env, Temp);
      return true;
    }
  }
  if (!Swapped && Env.Rename(Temp, Path)) {
    Fail(Error, errno, "rename the new file");
    Discard(Env, Temp);
    return true;
  }
  tError Unsynced;
  if (SyncDirectory(Env, Dir, &Unsynced)) {
    // Not durable: after a crash the old file could be back while what was
    // done because of the new one stays. So the old file (or no file) is put
    // back, and the replace fails. Where that cannot be done (the old file was
    // renamed over, or the swap back fails) the new file is what is on disk,
    // and the caller must go by it: the replace then stands.
    const bool PutBack = Swapped ? !Env.Exchange(Temp, Path) : !Exists && !Env.Remove(Path);
    if (PutBack) {
      if (Swapped) Discard(Env, Temp);  // the new file
      return Fail(Error, Unsynced.Code, Unsynced.What);
    }
  }
  if (Swapped) Discard(Env, Temp);  // the old file
  return false;
}

bool PrepareReplacement(tEnv& Env, std::string_view Name, std::string_view Bytes, tPreparedReplacement* R, tError* Error) {
  *R = tPreparedReplacement();
  if (Name.empty()) return Fail(Error, tError::kRefused, "no name");
  if (FollowLinks(Env, ResolvePath(Env, Name), &R->Path)) return Fail(Error, errno, "follow the link");
  tHostStatus Old;
  R->Existed = !StatHostPath(Env, R->Path, &Old);
  if (R->Existed && !Old.IsRegular) return Fail(Error, tError::kRefused, "not a plain file");
  const std::string Dir = FolderOf(R->Path);
  const std::string Base = R->Path.substr(Dir.size());
  int Fd = -1;
  for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
    R->Temp = Dir + "." + Base + "." + std::to_string(ProcessId(Env)) + "." + std::to_string(++TempCounter) + ".tmp";
    // A new file gets 0666 less the umask, as a file the tosser makes.
    if (Env.Open(R->Temp, ofWrite | ofCreate | ofExclusive | ofNoFollow, R->Existed ? 0600 : 0666, &Fd)) {
      Fd = -1;
      if (errno != EEXIST) return Fail(Error, errno, "create the new file");
    }
  }
  if (Fd < 0) return Fail(Error, EEXIST, "create the new file");
  if (R->Existed) TakeOwnerAndMode(Env, Fd, Old);
  if (FillNewFile(Env, Fd, Bytes, Error) || SyncDirectory(Env, Dir, Error)) {
    Discard(Env, R->Temp);
    return true;
  }
  return false;
}

bool SwapInReplacement(tEnv& Env, tPreparedReplacement& R, tError* Error) {
  R.Swapped = false;
  if (R.Existed) {
    R.Swapped = !Env.Exchange(R.Temp, R.Path);
    if (!R.Swapped && errno != ENOTSUP && errno != ENOENT) return Fail(Error, errno, "swap the new file in");
  }
  if (!R.Swapped && Env.Rename(R.Temp, R.Path)) return Fail(Error, errno, "rename the new file");
  if (SyncDirectory(Env, FolderOf(R.Path), Error)) {
    if (!SwapBackReplacement(Env, R)) return true;
    // It cannot be undone: the new file stands.
  }
  return false;
}

bool SwapBackReplacement(tEnv& Env, tPreparedReplacement& R) {
  if (!R.Swapped) return true;
  if (Env.Exchange(R.Temp, R.Path)) return true;
  R.Swapped = false;
  (void)SyncDirectory(Env, FolderOf(R.Path));
  return false;
}

void DiscardReplaced(tEnv& Env, const tPreparedReplacement& R) {
  if (!R.Temp.empty()) Discard(Env, R.Temp);
}

}  // namespace torv
