// File operations on DOS names: existence, reading a whole file, directory
// creation, the lock test, delete, copy and move.
#include "util/files.h"


#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::size_t kCopyBlock = 65535;

// The first character of the DOS name made absolute: its drive letter, its
// leading separator, or the '/' that starts the current directory.
char AbsoluteFirstChar(std::string_view Name) {
  const bool HasDrive = Name.size() >= 2 && Name[1] == ':';
  if (HasDrive || (!Name.empty() && (Name[0] == '/' || Name[0] == '\\'))) return Name[0];
  return '/';
}

// True when both names lead to one existing file (hard links, "." and ".."
// spellings, or the case-insensitive lookup finding the same entry).
bool SameFile(tEnv& Env, std::string_view A, std::string_view B) {
  tHostStatus SA, SB;
  bool FoundA = false, FoundB = false;
  const std::string HA = ResolvePath(Env, A, &FoundA), HB = ResolvePath(Env, B, &FoundB);
  return FoundA && FoundB && !StatHostPath(Env, HA, &SA) && !StatHostPath(Env, HB, &SB) && SA.Device == SB.Device &&
         SA.Inode == SB.Inode;
}

bool EqualIgnoringCase(std::string_view A, std::string_view B) { return UpStr(A) == UpStr(B); }

// CopyFileTo; *Touched tells whether Dst was created or truncated (so a mover
// may remove a partial copy).
bool CopyFileImpl(tEnv& Env, std::string_view Src, std::string_view Dst, bool Append, bool* Touched, tError* Error) {
  *Touched = false;
  if (!FileExists(Env, Src)) return Fail(Error, tError::kRefused, "no source file");
  if (EqualIgnoringCase(Src, Dst) || SameFile(Env, Src, Dst)) return Fail(Error, tError::kRefused, "one file");
  tFileTimes Times;
  unsigned Mode = 0;
  const bool HaveTimes = !GetFileTimes(Env, Src, &Times);
  const bool HaveMode = !GetPermissions(Env, Src, &Mode);

  tFile In;
  if (In.Open(Env, Src, kAccessRead + kDenyWrite)) return Fail(Error, In.Error(), "open the source");
  tFile Out;
  bool Opened = false;
  if (Append && FileExists(Env, Dst) && !Out.Open(Env, Dst, kAccessWrite + kDenyWrite)) {
    if (Out.SeekEnd()) return Fail(Error, Out.Error(), "seek the end of the target");
    Opened = true;
  }
  if (!Opened) {
    if (Out.Create(Env, Dst, kAccessWrite + kDenyWrite)) return Fail(Error, Out.Error(), "create the target");
    *Touched = true;
  }
  std::vector<unsigned char> Block(kCopyBlock);
  for (;;) {
    std::size_t Got = 0;
    if (In.Read(Block.data(), Block.size(), &Got)) return Fail(Error, In.Error(), "read the source");
    if (Got > 0 && Out.Write(Block.data(), Got)) return Fail(Error, Out.Error(), "write the target");
    if (Got < Block.size()) break;
  }
  In.Close();
  Out.Close();
  // The bytes are the copy: a file system that keeps no permission bits or
  // times (a FAT mount) still holds the whole file, so these never fail it.
  if (HaveMode) {
    (void)SetPermissions(Env, Dst, Mode);
    (void)SetPermissions(Env, Src, Mode);
  }
  if (HaveTimes) {
    (void)SetFileTimes(Env, Dst, Times);
    (void)SetFileTimes(Env, Src, Times);
  }
  return false;
}

}  // namespace

bool FileExists(tEnv& Env, std::string_view Name) {
  tHostStatus St;
  bool Found = false;
  if (Name.empty()) return false;
  const std::string H = ResolvePath(Env, Name, &Found);
  return Found && !StatHostPath(Env, H, &St) && !St.IsDirectory;
}

bool IsPlainFile(tEnv& Env, std::string_view Name) {
  tHostStatus St;
  return !StatHostPath(Env, ResolvePath(Env, Name), &St) && St.IsRegular;
}

bool ReadWholeFile(tEnv& Env, std::string_view Name, int Mode, std::size_t MaxSize, std::string* Bytes) {
  tFile F;
  if (F.Open(Env, Name, Mode) || !F.IsRegular()) return true;
  Bytes->clear();
  // A file already larger than allowed is refused unread.
  if (MaxSize != std::string::npos && F.SizeWhenOpened() > static_cast<std::int64_t>(MaxSize)) return true;
  char Buf[4096];
  for (;;) {
    std::size_t Got = 0;
    if (F.Read(Buf, sizeof Buf, &Got)) return true;
    if (Got == 0) return false;
    if (Got > MaxSize - Bytes->size()) return true;
    Bytes->append(Buf, Got);
  }
}

bool DirExists(tEnv& Env, std::string_view Dir) { return IsDirectory(Env, Dir); }

bool MakeDirectoriesOf(tEnv& Env, std::string_view Path, tError* Error) {
  std::string H = HostPath(Path);
  // The usual case first: the directory part is there, nothing to make.
  const std::size_t Last = H.rfind('/');
  if (Last != std::string::npos ? IsDirectory(Env, H.substr(0, Last + 1)) : true) return false;
  if (H.empty() || H[0] != '/') {
    std::string Cwd = CurrentDirectory(Env);
    if (Cwd.empty() || Cwd.back() != '/') Cwd += '/';
    H = Cwd + H;
  }
  H.resize(H.rfind('/') + 1);  // the directory part with its separator
  std::size_t I = 1;
  while (I < H.size()) {
    const std::size_t Slash = H.find('/', I);
    if (Slash > I) {  // not an empty component from "//"
      const std::string Dir = H.substr(0, Slash);
      if (!IsDirectory(Env, Dir)) {
        tError Made;
        // Another process may have made it meanwhile.
        if (MakeDirectory(Env, Dir, &Made) && !IsDirectory(Env, Dir)) return Fail(Error, Made.Code, Made.What);
      }
    }
    I = Slash + 1;
  }
  return false;
}

bool ForceDirectories(tEnv& Env, std::string_view Path) { return !MakeDirectoriesOf(Env, Path); }

bool MakeEmptyFile(tEnv& Env, std::string_view Name, tError* Error) {
  // A folder that cannot be made is the likelier reason when the create fails.
  tError FolderError;
  const bool NoFolder = !JustPathName(Name).empty() && MakeDirectoriesOf(Env, Name, &FolderError);
  tFile F;
  if (!F.Create(Env, Name, kAccessWrite + kDenyNone)) return false;
  if (NoFolder) return Fail(Error, FolderError.Code, FolderError.What);
  return Fail(Error, F.Error(), "create the file");
}

void CreateEmptyFile(tEnv& Env, std::string_view Name) { (void)MakeEmptyFile(Env, Name); }  // failures are silent

bool MakeFileIfMissing(tEnv& Env, std::string_view Name) {
  tFile F;
  return F.CreateNew(Env, Name, kAccessWrite + kDenyNone) && F.Error() != EEXIST;
}

bool IsFileLocked(tEnv& Env, std::string_view Name, int Access, int Sharing) {
  if (!FileExists(Env, Name)) return false;
  tFile F;
  return F.Open(Env, Name, Access + Sharing);
}

bool DeleteUnheldFile(tEnv& Env, std::string_view Name, tError* Error) {
  if (!FileExists(Env, Name)) return false;
  // The deny-all open is held while the name is removed, so no other process
  // can open the file between the test and the removal.
  tFile F;
  if (F.Open(Env, Name, kAccessWrite + kDenyAll)) return Fail(Error, F.Error(), "open the file deny-all");
  tError Removed;
  if (RemoveFile(Env, F.Path(), &Removed) && Removed.Code != ENOENT) {
    return Fail(Error, Removed.Code, Removed.What);  // gone is what was asked
  }
  return false;
}

void DeleteFile(tEnv& Env, std::string_view Name) { (void)DeleteUnheldFile(Env, Name); }  // nothing is reported

bool CopyFileTo(tEnv& Env, std::string_view Src, std::string_view Dst, bool Append, tError* Error) {
  bool Touched = false;
  return CopyFileImpl(Env, Src, Dst, Append, &Touched, Error);
}

std::int32_t CopyFile(tEnv& Env, std::string_view Src, std::string_view Dst, bool Append) {
  tError E;
  return CopyFileTo(Env, Src, Dst, Append, &E) ? E.Code : 0;
}

bool MoveFileTo(tEnv& Env, std::string_view Src, std::string_view Dst, tError* Error) {
  if (!FileExists(Env, Src)) return Fail(Error, tError::kRefused, "no source file");
  if (EqualIgnoringCase(Src, Dst) || SameFile(Env, Src, Dst)) return Fail(Error, tError::kRefused, "one file");
  const tShortString SrcDir = AddBackSlash(JustPathName(Src));
  const tShortString DstDir = AddBackSlash(JustPathName(Dst));
  if (!DstDir.empty() && MakeDirectoriesOf(Env, DstDir)) return Fail(Error, tError::kRefused, "make the target's folder");

  const char A = AbsoluteFirstChar(SrcDir), B = AbsoluteFirstChar(DstDir);
  if (UpCaseChar(static_cast<unsigned char>(A)) == UpCaseChar(static_cast<unsigned char>(B))) {
    // A destination that another process holds stays; renaming over it would
    // pull the file from under that process.
    if (DeleteUnheldFile(Env, Dst)) return Fail(Error, EACCES, "target held");
    const int Code = RenamePath(Env, Src, Dst);
    if (Code == 0) return false;
    if (Code != EXDEV) return Fail(Error, Code, "rename");
  }
  bool Touched = false;
  if (CopyFileImpl(Env, Src, Dst, false, &Touched, Error)) {
    // The move fails either way and says why; a part copy that cannot be
    // removed stays in the target's place, where a later move into it is
    // refused as a taken destination.
    if (Touched) (void)RemoveFile(Env, Dst);
    return true;
  }
  // The file is at Dst, which is the move: a source that cannot be deleted
  // (another process opened it meanwhile) leaves a copy behind, not a lost file.
  (void)DeleteUnheldFile(Env, Src);
  return false;
}

std::int32_t MoveFile(tEnv& Env, std::string_view Src, std::string_view Dst) {
  tError E;
  return MoveFileTo(Env, Src, Dst, &E) ? E.Code : 0;
}

}  // namespace torv
