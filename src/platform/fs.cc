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

bool StatName(tEnv& Env, std::string_view Name, tHostStatus* St) { return StatHostPath(Env, ResolvePath(Env, Name), St); }

}  // namespace

bool MatchesWildcard(std::string_view Name, std::string_view Pattern) {
  if (MatchGlob(Name, Pattern)) return true;
  if (Pattern.size() >= 2 && Pattern.substr(Pattern.size() - 2) == ".*" &&
      Name.find('.') == std::string_view::npos)
    return MatchGlob(Name, Pattern.substr(0, Pattern.size() - 2));
  return false;
}

bool ListDirectory(tEnv& Env, std::string_view Pattern, std::vector<tDirEntry>* Entries) {
  Entries->clear();
  const std::string H = HostPath(Pattern);
  const std::size_t Slash = H.rfind('/');
  std::string Dir = Slash == std::string::npos ? std::string() : H.substr(0, Slash + 1);
  std::string_view Mask = Slash == std::string::npos ? std::string_view(H) : std::string_view(H).substr(Slash + 1);
  if (Mask.empty()) Mask = "*";
  if (!Dir.empty()) Dir = ResolvePath(Env, Dir);
  std::vector<tDirEntry> All;
  if (Env.ListFolder(Dir.empty() ? "." : Dir, &All)) return true;
  for (tDirEntry& E : All) {
    if (MatchesWildcard(E.Name, Mask)) Entries->push_back(std::move(E));
  }
  std::sort(Entries->begin(), Entries->end(),
            [](const tDirEntry& A, const tDirEntry& B) { return A.Name < B.Name; });
  return false;
}

bool PathExists(tEnv& Env, std::string_view Name) {
  tHostStatus St;
  return !Name.empty() && !Env.LinkStatus(ResolvePath(Env, Name), &St);
}

bool IsDirectory(tEnv& Env, std::string_view Name) {
  // A name there as spelled needs no case-blind lookup.
  tHostStatus St;
  const std::string Given = HostPath(Name);
  if (!StatHostPath(Env, Given, &St)) return St.IsDirectory;
  bool Found = false;
  const std::string H = ResolvePath(Env, Name, &Found);
  return Found && H != Given && !StatHostPath(Env, H, &St) && St.IsDirectory;
}

std::int64_t FileSize(tEnv& Env, std::string_view Name) {
  tHostStatus St;
  if (StatName(Env, Name, &St)) return -1;
  return St.Size;
}

bool StatHostPath(tEnv& Env, const std::string& HostPath, tHostStatus* Status) {
  return Env.Stat(HostPath.empty() ? "." : HostPath, Status);
}

bool FollowLinks(tEnv& Env, std::string Path, std::string* Out) {
  for (int Hop = 0; Hop < 40; ++Hop) {
    tHostStatus St;
    if (Env.LinkStatus(Path, &St) || !St.IsLink) {
      *Out = Path;
      return false;
    }
    std::string Target;
    if (Env.ReadLink(Path, &Target)) return true;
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

void TakeOwnerAndMode(tEnv& Env, int Fd, const tHostStatus& Like) {
  if ((Like.Owner != Env.EffectiveUser() || Like.Group != Env.EffectiveGroup()) &&
      Env.SetDescriptorOwner(Fd, Like.Owner, Like.Group)) {
    // Not permitted: the file keeps our owner and group.
  }
  SetDescriptorMode(Env, Fd, Like.Mode);
}

void SetDescriptorMode(tEnv& Env, int Fd, unsigned Mode) {
  if (Env.SetDescriptorMode(Fd, Mode & 07777)) {
    // A file we just made is ours, so this fails only on odd file systems,
    // which then keep the mode it was made with.
  }
}

bool IsWritable(tEnv& Env, std::string_view Name) { return Env.MayWrite(ResolvePath(Env, Name)); }

bool GetFileTimes(tEnv& Env, std::string_view Name, tFileTimes* Times) {
  tHostStatus St;
  if (StatName(Env, Name, &St)) return true;
  Times->AccessSec = St.AccessSec;
  Times->AccessNsec = St.AccessNsec;
  Times->ModifySec = St.ModifySec;
  Times->ModifyNsec = St.ModifyNsec;
  return false;
}

bool SetFileTimes(tEnv& Env, std::string_view Name, const tFileTimes& Times) {
  return Env.SetTimes(ResolvePath(Env, Name), Times);
}

bool GetPermissions(tEnv& Env, std::string_view Name, unsigned* Mode) {
  tHostStatus St;
  if (StatName(Env, Name, &St)) return true;
  *Mode = St.Mode & 07777u;
  return false;
}

bool SetPermissions(tEnv& Env, std::string_view Name, unsigned Mode) {
  return Env.SetMode(ResolvePath(Env, Name), Mode & 07777u);
}

namespace {

// Runs Call (a call of tEnv on Path, true on failure) as a change of one name
// of Path's folder, which the folder cache is told of; a failure's code goes
// to Error as What.
template <typename F>
bool EditFolder(tEnv& Env, const std::string& Path, tFolderEditKind Kind, F Call, tError* Error = nullptr,
                std::string_view What = {}) {
  if (Kind == tFolderEditKind::fekRemoved) FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit Edit = BeginFolderEdit(Env, Path);
  const bool Failed = Call();
  const int Code = Failed ? (errno != 0 ? errno : EIO) : 0;
  EndFolderEdit(Env, Edit, Kind, !Failed);
  return Failed && Fail(Error, Code, What);
}

}  // namespace

bool MakeDirectory(tEnv& Env, std::string_view Name, tError* Error) {
  const std::string H = ResolvePath(Env, Name);
  return EditFolder(Env, H, tFolderEditKind::fekAdded, [&] { return Env.MakeFolder(H); }, Error, "make a folder");
}

bool RemoveDirectory(tEnv& Env, std::string_view Name) {
  const std::string H = ResolvePath(Env, Name);
  return EditFolder(Env, H, tFolderEditKind::fekRemoved, [&] { return Env.RemoveFolder(H); });
}

bool RemoveFile(tEnv& Env, std::string_view Name, tError* Error) {
  const std::string H = ResolvePath(Env, Name);
  return EditFolder(Env, H, tFolderEditKind::fekRemoved, [&] { return Env.Remove(H); }, Error,
                    "remove the file");
}

int RenamePath(tEnv& Env, std::string_view From, std::string_view To) {
  const std::string Src = ResolvePath(Env, From);
  std::string Dst = ResolvePath(Env, To);
  // A target that resolves to the source itself is a change of letter case:
  // rename to the name as given.
  // (Only a name the case-blind lookup changed can be that.)
  tHostStatus A, B;
  const std::string Given = HostPath(To);
  if (Dst != Given && !LinkStatusHostPath(Env, Src, &A) && !LinkStatusHostPath(Env, Dst, &B) && A.Device == B.Device &&
      A.Inode == B.Inode)
    Dst = Given;
  FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit SrcEdit = BeginFolderEdit(Env, Src);
  const tFolderEdit DstEdit = BeginFolderEdit(Env, Dst, SrcEdit);
  const int Code = Env.Rename(Src, Dst) ? (errno != 0 ? errno : EIO) : 0;
  EndFolderMove(Env, SrcEdit, DstEdit, Code == 0);
  return Code;
}

int PlaceNewFile(tEnv& Env, std::string_view From, std::string_view To) {
  const std::string Src = ResolvePath(Env, From);
  const std::string Dst = ResolvePath(Env, To);
  FlushOutput();  // the log first (platform/console.h)
  const tFolderEdit SrcEdit = BeginFolderEdit(Env, Src);
  const tFolderEdit DstEdit = BeginFolderEdit(Env, Dst, SrcEdit);
  bool Failed = Env.RenameNoReplace(Src, Dst);
  if (Failed && errno == ENOTSUP) {
    Failed = Env.Link(Src, Dst);
    // Once linked the file is in place; a first name that stays is a
    // temporary name the start-up sweep knows.
    if (!Failed) (void)Env.Remove(Src);
  }
  const int Code = Failed ? (errno != 0 ? errno : EIO) : 0;
  EndFolderMove(Env, SrcEdit, DstEdit, Code == 0);
  return Code;
}

bool LinkStatusHostPath(tEnv& Env, const std::string& HostPath, tHostStatus* Status) {
  return Env.LinkStatus(HostPath.empty() ? "." : HostPath, Status);
}

void SetDescriptorGroup(tEnv& Env, int Fd, std::uint32_t Group) {
  if (Env.SetDescriptorOwner(Fd, -1, Group)) {
    // Not permitted: the file keeps the group it was made with.
  }
}

bool SyncFiles(tEnv& Env, const std::vector<std::string>& HostPaths) {
  // Starting the writeback of every file before waiting for any lets the disk
  // take them together, as one fsync after the other would not.
  for (const std::string& P : HostPaths) {
    int Fd = -1;
    if (Env.Open(P, ofRead, 0, &Fd)) continue;  // reported by the second pass
    // Only a start: an error of the writeback shows in the fsync below.
    Env.StartWriteback(Fd);
    Env.Close(Fd);
  }
  bool Failed = false;
  for (const std::string& P : HostPaths) {
    int Fd = -1;
    if (Env.Open(P, ofRead, 0, &Fd)) {
      Failed = Failed || errno != ENOENT;  // gone: another program took the file
      continue;
    }
    if (Env.Sync(Fd)) Failed = true;
    Env.Close(Fd);
  }
  return Failed;
}

std::string CurrentDirectory(tEnv& Env) {
  std::string Folder;
  if (Env.WorkingFolder(&Folder)) return std::string();
  return Folder;
}

std::string RealPath(tEnv& Env, std::string_view Name) {
  const std::string H = ResolvePath(Env, Name);
  std::string Canonical;
  if (Env.CanonicalPath(H.empty() ? "." : H, &Canonical)) return std::string();
  return Canonical;
}

}  // namespace torv
