// ReplaceFileContents: new file, fsync, rename over the old one; an in-place
// rewrite only when the directory takes no new file.
#include "util/atomic_file.h"

#include <cerrno>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace torv {

namespace {

unsigned TempCounter = 0;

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
  if (Bytes.size() > static_cast<std::uint64_t>(OldSize) && File.Reserve(Bytes.size())) return true;
  return File.WriteAt(0, Bytes.data(), Bytes.size()) || File.Truncate(Bytes.size()) || File.Sync();
}

}  // namespace

bool SyncDirectory(const std::string& Dir) {
  int Fd = -1;
  if (CurrentEnv().Open(Dir.empty() ? "." : Dir, ofRead | ofFolder, 0, &Fd)) return true;
  const bool Failed = CurrentEnv().Sync(Fd) && errno != EINVAL;  // some file systems cannot sync a directory
  CurrentEnv().Close(Fd);
  return Failed;
}

bool WriteNewFile(std::string_view Name, std::string_view Bytes) {
  if (Name.empty()) return true;
  const std::string Path = ResolvePath(Name);
  // ofExclusive: a file that exists, or appears meanwhile, makes the open fail.
  int Fd = -1;
  if (CurrentEnv().Open(Path, ofWrite | ofCreate | ofExclusive, 0666, &Fd)) return true;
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
  tHostStatus Old;
  const bool Exists = !StatHostPath(Path, &Old);
  if (Exists && !Old.IsRegular) return true;
  tFile Guard;
  if (Exists && Guard.Open(Path, kAccessWrite + kDenyWrite)) return true;

  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  const std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  std::string Temp;
  int Fd = -1;
  for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
    Temp = Dir + "." + Base + "." + std::to_string(ProcessId()) + "." + std::to_string(++TempCounter) + ".tmp";
    const unsigned Mode = !Exists && Options.NewFileMode >= 0 ? static_cast<unsigned>(Options.NewFileMode & 0777) : 0666;
    if (CurrentEnv().Open(Temp, ofWrite | ofCreate | ofExclusive, Mode, &Fd)) {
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
    TakeOwnerAndMode(Fd, Old);
  } else if (Options.NewFileMode >= 0) {
    SetDescriptorMode(Fd, static_cast<unsigned>(Options.NewFileMode));
  }
  if (FillNewFile(Fd, Bytes) || CurrentEnv().Rename(Temp, Path)) {
    (void)CurrentEnv().Remove(Temp);
    return true;
  }
  (void)SyncDirectory(Dir);
  return false;
}

}  // namespace torv
