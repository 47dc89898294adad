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
bool SameFile(std::string_view A, std::string_view B) {
  tHostStatus SA, SB;
  bool FoundA = false, FoundB = false;
  const std::string HA = ResolvePath(A, &FoundA), HB = ResolvePath(B, &FoundB);
  return FoundA && FoundB && !StatHostPath(HA, &SA) && !StatHostPath(HB, &SB) && SA.Device == SB.Device &&
         SA.Inode == SB.Inode;
}

bool EqualIgnoringCase(std::string_view A, std::string_view B) { return UpStr(A) == UpStr(B); }

// CopyFile; *Touched tells whether Dst was created or truncated (so a mover may
// remove a partial copy).
std::int32_t CopyFileImpl(std::string_view Src, std::string_view Dst, bool Append, bool* Touched) {
  *Touched = false;
  if (!FileExists(Src) || EqualIgnoringCase(Src, Dst) || SameFile(Src, Dst)) return -1;
  tFileTimes Times;
  unsigned Mode = 0;
  const bool HaveTimes = !GetFileTimes(Src, &Times);
  const bool HaveMode = !GetPermissions(Src, &Mode);

  tFile In;
  if (In.Open(Src, kAccessRead + kDenyWrite)) return In.Error();
  tFile Out;
  bool Opened = false;
  if (Append && FileExists(Dst) && !Out.Open(Dst, kAccessWrite + kDenyWrite)) {
    if (Out.SeekEnd()) return Out.Error();
    Opened = true;
  }
  if (!Opened) {
    if (Out.Create(Dst, kAccessWrite + kDenyWrite)) return Out.Error();
    *Touched = true;
  }
  std::vector<unsigned char> Block(kCopyBlock);
  for (;;) {
    std::size_t Got = 0;
    if (In.Read(Block.data(), Block.size(), &Got)) return In.Error();
    if (Got > 0 && Out.Write(Block.data(), Got)) return Out.Error();
    if (Got < Block.size()) break;
  }
  In.Close();
  Out.Close();
  if (HaveMode) {
    (void)SetPermissions(Dst, Mode);
    (void)SetPermissions(Src, Mode);
  }
  if (HaveTimes) {
    (void)SetFileTimes(Dst, Times);
    (void)SetFileTimes(Src, Times);
  }
  return 0;
}

}  // namespace

bool FileExists(std::string_view Name) {
  tHostStatus St;
  bool Found = false;
  if (Name.empty()) return false;
  const std::string H = ResolvePath(Name, &Found);
  return Found && !StatHostPath(H, &St) && !St.IsDirectory;
}

bool IsPlainFile(std::string_view Name) {
  tHostStatus St;
  return !StatHostPath(ResolvePath(Name), &St) && St.IsRegular;
}

bool ReadWholeFile(std::string_view Name, int Mode, std::size_t MaxSize, std::string* Bytes) {
  tFile F;
  if (F.Open(Name, Mode) || !F.IsRegular()) return true;
  Bytes->clear();
  char Buf[4096];
  for (;;) {
    std::size_t Got = 0;
    if (F.Read(Buf, sizeof Buf, &Got)) return true;
    if (Got == 0) return false;
    if (Got > MaxSize - Bytes->size()) return true;
    Bytes->append(Buf, Got);
  }
}

bool DirExists(std::string_view Dir) { return IsDirectory(Dir); }

bool ForceDirectories(std::string_view Path) {
  std::string H = HostPath(Path);
  // The usual case first: the directory part is there, nothing to make.
  const std::size_t Last = H.rfind('/');
  if (Last != std::string::npos ? IsDirectory(H.substr(0, Last + 1)) : true) return true;
  if (H.empty() || H[0] != '/') {
    std::string Cwd = CurrentDirectory();
    if (Cwd.empty() || Cwd.back() != '/') Cwd += '/';
    H = Cwd + H;
  }
  H.resize(H.rfind('/') + 1);  // the directory part with its separator
  std::size_t I = 1;
  while (I < H.size()) {
    const std::size_t Slash = H.find('/', I);
    if (Slash > I) {  // not an empty component from "//"
      const std::string Dir = H.substr(0, Slash);
      if (!IsDirectory(Dir) && MakeDirectory(Dir) && !IsDirectory(Dir)) return false;
    }
    I = Slash + 1;
  }
  return true;
}

void CreateEmptyFile(std::string_view Name) {
  if (!JustPathName(Name).empty()) (void)ForceDirectories(Name);
  tFile F;
  (void)F.Create(Name, kAccessWrite + kDenyNone);
}

bool IsFileLocked(std::string_view Name, int Access, int Sharing) {
  if (!FileExists(Name)) return false;
  tFile F;
  return F.Open(Name, Access + Sharing);
}

void DeleteFile(std::string_view Name) {
  if (!FileExists(Name)) return;
  // The deny-all open is held while the name is removed, so no other process
  // can open the file between the test and the removal.
  tFile F;
  if (F.Open(Name, kAccessWrite + kDenyAll)) return;
  (void)RemoveFile(F.Path());
}

std::int32_t CopyFile(std::string_view Src, std::string_view Dst, bool Append) {
  bool Touched = false;
  return CopyFileImpl(Src, Dst, Append, &Touched);
}

std::int32_t MoveFile(std::string_view Src, std::string_view Dst) {
  if (!FileExists(Src) || EqualIgnoringCase(Src, Dst) || SameFile(Src, Dst)) return -1;
  const tShortString SrcDir = AddBackSlash(JustPathName(Src));
  const tShortString DstDir = AddBackSlash(JustPathName(Dst));
  if (!DstDir.empty() && !ForceDirectories(DstDir)) return -1;

  const char A = AbsoluteFirstChar(SrcDir), B = AbsoluteFirstChar(DstDir);
  if (UpCaseChar(static_cast<unsigned char>(A)) == UpCaseChar(static_cast<unsigned char>(B))) {
    // A destination that another process holds stays; renaming over it would
    // pull the file from under that process.
    if (FileExists(Dst)) {
      DeleteFile(Dst);
      if (FileExists(Dst)) return EACCES;
    }
    const int Code = RenamePath(Src, Dst);
    if (Code != EXDEV) return Code;
  }
  bool Touched = false;
  const std::int32_t Code = CopyFileImpl(Src, Dst, false, &Touched);
  if (Code != 0) {
    if (Touched) (void)RemoveFile(Dst);
    return Code;
  }
  DeleteFile(Src);
  return 0;
}

}  // namespace torv
