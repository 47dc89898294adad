// The file system operations on POSIX: listings by DOS wildcard, attributes,
// time stamps, directories, rename and remove.
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>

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

bool StatName(std::string_view Name, tHostStatus* St) { return StatHostPath(ResolvePath(Name), St); }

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
  tHostStatus St;
  return !Name.empty() && !CurrentEnv().LinkStatus(ResolvePath(Name), &St);
}

bool IsDirectory(std::string_view Name) {
  // A name there as spelled needs no case-blind lookup.
  tHostStatus St;
  const std::string Given = HostPath(Name);
  if (!StatHostPath(Given, &St)) return St.IsDirectory;
  bool Found = false;
  const std::string H = ResolvePath(Name, &Found);
  return Found && H != Given && !StatHostPath(H, &St) && St.IsDirectory;
}

std::int64_t FileSize(std::string_view Name) {
  tHostStatus St;
  if (StatName(Name, &St)) return -1;
  return St.Size;
}

bool StatHostPath(const std::string& HostPath, tHostStatus* Status) {
  return CurrentEnv().Stat(HostPath.empty() ? "." : HostPath, Status);
}

bool FollowLinks(std::string Path, std::string* Out) {
  for (int Hop = 0; Hop < 40; ++Hop) {
    tHostStatus St;
    if (CurrentEnv().LinkStatus(Path, &St) || !St.IsLink) {
      *Out = Path;
      return false;
    }
    std::string Target;
    if (CurrentEnv().ReadLink(Path, &Target)) return true;
    if (Target.empty()) {
      errno = ENOENT;
      return true;
    }
    if (Target[0] != '/') {
      const std::size_t Slash = Path.rfind('/');
      if (Slash != std::string::npos) Target = Path.substr(0, Slash + 1) + Target;
    }
    Path = Target;
  }
  errno = ELOOP;
  return true;
}

void TakeOwnerAndMode(int Fd, const tHostStatus& Like) {
  if ((Like.Owner != CurrentEnv().EffectiveUser() || Like.Group != CurrentEnv().EffectiveGroup()) &&
      CurrentEnv().SetDescriptorOwner(Fd, Like.Owner, Like.Group)) {
    // Not permitted: the file keeps our owner and group.
  }
  SetDescriptorMode(Fd, Like.Mode);
}

void SetDescriptorMode(int Fd, unsigned Mode) {
  if (CurrentEnv().SetDescriptorMode(Fd, Mode & 07777)) {
    // A file we just made is ours, so this fails only on odd file systems,
    // which then keep the mode it was made with.
  }
}

bool IsWritable(std::string_view Name) { return CurrentEnv().MayWrite(ResolvePath(Name)); }

bool GetFileTimes(std::string_view Name, tFileTimes* Times) {
  tHostStatus St;
  if (StatName(Name, &St)) return true;
  Times->AccessSec = St.AccessSec;
  Times->AccessNsec = St.AccessNsec;
  Times->ModifySec = St.ModifySec;
  Times->ModifyNsec = St.ModifyNsec;
  return false;
}

bool SetFileTimes(std::string_view Name, const tFileTimes& Times) {
  return CurrentEnv().SetTimes(ResolvePath(Name), Times);
}

bool GetPermissions(std::string_view Name, unsigned* Mode) {
  tHostStatus St;
  if (StatName(Name, &St)) return true;
  *Mode = St.Mode & 07777u;
  return false;
}

bool SetPermissions(std::string_view Name, unsigned Mode) {
  return CurrentEnv().SetMode(ResolvePath(Name), Mode & 07777u);
}

namespace {

// Runs Call (a call of tEnv on Path, true on failure) as a change of one name
// of Path's folder, which the folder cache is told of; a failure's code goes
// to Error as What.
template <typename F>
bool EditFolder(const std::string& Path, tFolderEditKind Kind, F Call, tError* Error = nullptr,
                std::string_view What = {}) {
  if (Kind == tFolderEditKind::fekRemoved) FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit Edit = BeginFolderEdit(Path);
  const bool Failed = Call();
  const int Code = Failed ? (errno != 0 ? errno : EIO) : 0;
  EndFolderEdit(Edit, Kind, !Failed);
  return Failed && Fail(Error, Code, What);
}

}  // namespace

bool MakeDirectory(std::string_view Name, tError* Error) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekAdded, [&] { return CurrentEnv().MakeFolder(H); }, Error, "make a folder");
}

bool RemoveDirectory(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekRemoved, [&] { return CurrentEnv().RemoveFolder(H); });
}

bool RemoveFile(std::string_view Name, tError* Error) {
  const std::string H = ResolvePath(Name);
  return EditFolder(H, tFolderEditKind::fekRemoved, [&] { return CurrentEnv().Remove(H); }, Error,
                    "remove the file");
}

int RenamePath(std::string_view From, std::string_view To) {
  const std::string Src = ResolvePath(From);
  std::string Dst = ResolvePath(To);
  // A target that resolves to the source itself is a change of letter case:
  // rename to the name as given.
  // (Only a name the case-blind lookup changed can be that.)
  tHostStatus A, B;
  const std::string Given = HostPath(To);
  if (Dst != Given && !LinkStatusHostPath(Src, &A) && !LinkStatusHostPath(Dst, &B) && A.Device == B.Device &&
      A.Inode == B.Inode)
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
  if (CurrentEnv().SetDescriptorOwner(Fd, -1, Group)) {
    // Not permitted: the file keeps the group it was made with.
  }
}

bool SyncFiles(const std::vector<std::string>& HostPaths) {
  // Starting the writeback of every file before waiting for any lets the disk
  // take them together, as one fsync after the other would not.
  for (const std::string& P : HostPaths) {
    int Fd = -1;
    if (CurrentEnv().Open(P, ofRead, 0, &Fd)) continue;  // reported by the second pass
    // Only a start: an error of the writeback shows in the fsync below.
    CurrentEnv().StartWriteback(Fd);
    CurrentEnv().Close(Fd);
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
  std::string Folder;
  if (CurrentEnv().WorkingFolder(&Folder)) return std::string();
  return Folder;
}

std::string RealPath(std::string_view Name) {
  const std::string H = ResolvePath(Name);
  std::string Canonical;
  if (CurrentEnv().CanonicalPath(H.empty() ? "." : H, &Canonical)) return std::string();
  return Canonical;
}

}  // namespace torv
