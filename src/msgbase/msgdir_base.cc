// tMsgDirBase: reading, writing and deleting stored messages of a *.msg directory.
#include "msgbase/msgdir_base.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "util/le_codec.h"
#include "msgbase/stored_text.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::string_view kLastRead = "lastread.klt";

unsigned TempCounter = 0;  // of the temporary names this process made

// The host path of a directory, resolved once (letter case of existing
// components), with a trailing '/'.
std::string HostDirectory(tEnv& Env, std::string_view Dir) {
  std::string H = Dir.empty() ? std::string("./") : ResolvePath(Env, Dir);
  if (H.empty() || H.back() != '/') H.push_back('/');
  return H;
}

// FNV-1a, 64 bits: enough to tell another program's message from ours.
std::uint64_t BytesHash(std::string_view Bytes, std::uint64_t H = 14695981039346656037ull) {
  for (const char C : Bytes) H = (H ^ static_cast<unsigned char>(C)) * 1099511628211ull;
  return H;
}

bool HostFileExists(tEnv& Env, const std::string& Name) {
  tHostStatus St;
  return !StatHostPath(Env, Name, &St) && !St.IsDirectory;
}

}  // namespace

tMsgDirBase::~tMsgDirBase() { Header.fill(0); }

tShortString tMsgDirBase::MsgFileName(std::int32_t N) const {
  return AddBackSlash(JustPathName(Path)) + IntToStr(N) + "." + JustExtension(Path);
}

std::string tMsgDirBase::HostFileName(std::int32_t N) const {
  auto It = StoredNames.find(N);
  if (It != StoredNames.end()) return HostDir + It->second;
  return HostDir + IntToStr(N).str() + "." + JustExtension(Path).str();
}

bool tMsgDirBase::Open(std::string_view P, int Mode) {
  DropKept();
  LastRead = 0;
  Prologue(P, Mode);
  AuxStream.Close();
  StoredNames.clear();
  Placed.clear();
  tShortString Dir = JustPathName(Path);
  if (!Dir.empty() && !DirExists(Env, Dir)) {
    Closed = kBaseFailed;
    return true;
  }
  HostDir = HostDirectory(Env, Dir);
  tShortString LastRead = AddBackSlash(Dir) + kLastRead;
  // A directory where it cannot be made is still a base (see below).
  if (!CreateNothing && !FileExists(Env, LastRead)) (void)MakeFileIfMissing(Env, LastRead);
  // The private file is kept open for the life of the base; a directory where
  // it cannot be made (read-only netmail) is still readable.
  (void)AuxStream.Open(Env, LastRead, AccessMode);

  // The highest number among the names matching the pattern; names spelled
  // other than "<N>.msg" are remembered so reads need no case-blind lookup.
  // Message 0 is only ever the file spelled "0.msg" (every name that is no
  // number counts as 0).
  std::vector<tDirEntry> Entries;
  Numbers.clear();
  if (!ListDirectory(Env, Path, &Entries)) {
    tShortString Ext = JustExtension(Path);
    for (const tDirEntry& E : Entries) {
      std::string_view Name = E.Name;
      std::int32_t N = StrToInt(Name.substr(0, Name.find('.')));
      if (N > Count) Count = N;
      const bool Plain = Name == IntToStr(N).str() + "." + Ext.str();
      if (N > 0 && !Plain) StoredNames.emplace(N, E.Name);
      if (N > 0 || (N == 0 && Plain)) Numbers.push_back(N);
    }
  }
  std::sort(Numbers.begin(), Numbers.end());
  Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  Closed = kBaseOpen;
  return false;
}

bool tMsgDirBase::Create(std::string_view P, int Mode) { return Open(P, Mode); }

std::int64_t tMsgDirBase::NextNumber(std::int64_t N) {
  auto It = std::lower_bound(Numbers.begin(), Numbers.end(), N);
  return It == Numbers.end() ? std::int64_t{Count} + 1 : std::int64_t{*It};
}

bool tMsgDirBase::Exists(std::int32_t N) {
  if (HostDir.empty()) return FileExists(Env, MsgFileName(N));
  if (Kept == N && Stream.IsOpen()) return true;
  DropKept();
  const std::string Name = HostFileName(N);
  // Only a base that reads keeps a file open: its open holds no more than a
  // reader's share. The host name must be the one Read opens, and N not the
  // message just read (asked again after its read: a look is enough).
  if (Closed != kBaseOpen || (AccessMode & 0x07) != kAccessRead || N == LastRead || HostPath(Name) != Name)
    return HostFileExists(Env, Name);
  if (!Stream.OpenHost(Env, Name, AccessMode)) {
    Kept = N;
    return true;
  }
  // Not there, or a folder; a file that cannot be opened (held, not readable,
  // a named pipe) is there all the same.
  if (Stream.Error() == ENOENT || Stream.Error() == ENOTDIR || Stream.Error() == EISDIR) return false;
  return HostFileExists(Env, Name);
}

void tMsgDirBase::DropKept() {
  Loaded = 0;
  if (Kept == 0) return;
  Kept = 0;
  Stream.Close();
}

void tMsgDirBase::ConvertHeader(tMessage& Msg, bool ToMessage) {
  std::uint8_t* H = Header.data();
  if (ToMessage) {
    Msg.FromName = GetFieldText(H + kMsgFromOfs, kMsgNameWidth);
    Msg.ToName = GetFieldText(H + kMsgToOfs, kMsgNameWidth);
    Msg.Subject = GetFieldText(H + kMsgSubjectOfs, kMsgSubjectWidth);
    Msg.DateText = GetFieldText(H + kMsgDateOfs, kMsgDateWidth);
    Msg.TimesRead = LeGet16(H + kMsgTimesReadOfs);
    Msg.Dest.Node = LeGet16(H + kMsgDestNodeOfs);
    Msg.Orig.Node = LeGet16(H + kMsgOrigNodeOfs);
    Msg.Orig.Net = LeGet16(H + kMsgOrigNetOfs);
    Msg.Dest.Net = LeGet16(H + kMsgDestNetOfs);
    Msg.Attr = LeGet16(H + kMsgAttrOfs);
    Msg.Replies.fill(0);
    Msg.Replies[0] = LeGet16(H + kMsgNextReplyOfs);
    return;
  }
  Header.fill(0);
  PutFieldText(H + kMsgFromOfs, kMsgNameWidth, Msg.FromName, kMsgNameWidth - 1);
  PutFieldText(H + kMsgToOfs, kMsgNameWidth, Msg.ToName, kMsgNameWidth - 1);
  PutFieldText(H + kMsgSubjectOfs, kMsgSubjectWidth, Msg.Subject, kMsgSubjectWidth - 1);
  LePut16(H + kMsgTimesReadOfs, Msg.TimesRead);
  if (!IsValidDateTime(Msg.DateWritten)) GetNow(Env, Msg.DateWritten);
  if (!IsValidDateTime(Msg.DateArrived)) GetNow(Env, Msg.DateArrived);
  Msg.DateText = FtsDateText(Msg.DateWritten).view();
  PutFieldText(H + kMsgDateOfs, kMsgDateWidth, Msg.DateText, kMsgDateWidth - 1);
  LePut16(H + kMsgDestNodeOfs, Msg.Dest.Node);
  LePut16(H + kMsgOrigNodeOfs, Msg.Orig.Node);
  LePut16(H + kMsgOrigNetOfs, Msg.Orig.Net);
  LePut16(H + kMsgDestNetOfs, Msg.Dest.Net);
  LePut16(H + kMsgAttrOfs, static_cast<std::uint16_t>(Msg.Attr & 0xFFFF));
  LePut16(H + kMsgNextReplyOfs, static_cast<std::uint16_t>(Msg.Replies[0] & 0xFFFF));
}

int tMsgDirBase::LoadFile(std::int32_t N) {
  Loaded = 0;
  // A missing file, or a folder in its place, fails the open; the file Exists
  // opened for N is taken as it is.
  bool Failed = false;
  if (Kept == N && Stream.IsOpen()) {
    Kept = 0;
  } else {
    DropKept();
    Failed = Stream.Open(Env, HostFileName(N), AccessMode);
  }
  LastRead = N;
  if (Failed) return Stream.Error() == ENOENT || Stream.Error() == EISDIR ? kLoadMissing : kLoadFailed;
  // One read of the whole file: the header, then the stored text (its first
  // kMessageTextMax bytes).
  std::int64_t Size = Stream.SizeWhenOpened();
  LoadedCut = Size > static_cast<std::int64_t>(kMsgHeaderSize + kMessageTextMax);
  if (LoadedCut) Size = static_cast<std::int64_t>(kMsgHeaderSize + kMessageTextMax);
  FileBytes.resize(Size >= 0 ? static_cast<std::size_t>(Size) : 0);
  Failed = Size < static_cast<std::int64_t>(kMsgHeaderSize) || Stream.ReadAt(0, FileBytes.data(), FileBytes.size());
  Stream.Close();
  if (Failed) return kLoadFailed;  // a file shorter than its header is damaged
  return kLoaded;
}

bool tMsgDirBase::ReadNames(tMessage& Msg, std::int32_t N, bool* Whole) {
  *Whole = false;
  ResetError();
  if (Closed != kBaseOpen) {
    DropKept();
    return true;
  }
  const int Got = LoadFile(N);
  if (Got == kLoadMissing) return true;
  Msg.Reset();
  if (Got != kLoaded) return true;
  // The names as Read gives them (nothing after the header changes them);
  // the Read of N that follows takes the rest from the same bytes.
  const auto* H = reinterpret_cast<const std::uint8_t*>(FileBytes.data());
  Msg.FromName = GetFieldText(H + kMsgFromOfs, kMsgNameWidth);
  Msg.ToName = GetFieldText(H + kMsgToOfs, kMsgNameWidth);
  Msg.Subject = GetFieldText(H + kMsgSubjectOfs, kMsgSubjectWidth);
  Msg.TextCut = LoadedCut;
  Loaded = N;
  return false;
}

bool tMsgDirBase::Read(tMessage& Msg, std::int32_t N) {
  ResetError();
  const bool Taken = Loaded == N && N != 0;
  Loaded = 0;
  if (Closed != kBaseOpen) {
    DropKept();
    return true;
  }
  // A missing file, or a folder in its place, leaves Msg as it was; any other
  // failure leaves it empty. Bytes ReadNames read for N are taken as they are.
  const int Got = Taken ? kLoaded : LoadFile(N);
  if (Got == kLoadMissing) return true;
  Msg.Reset();
  if (Got != kLoaded) return true;
  std::copy(FileBytes.begin(), FileBytes.begin() + kMsgHeaderSize, Header.begin());
  ConvertHeader(Msg, true);
  Msg.DateWritten = {};
  Msg.DateArrived = {};
  ParseBytes(Msg, std::string_view(FileBytes).substr(kMsgHeaderSize));
  Msg.TextCut = LoadedCut;
  Msg.SyncFlags(true);
  Msg.Normalize(Env);
  Msg.State = kStateRead;
  return false;
}

bool tMsgDirBase::Write(tMessage& Msg, std::int32_t N) {
  ResetError();
  DropKept();
  LastRead = 0;
  TakenMeanwhile = 0;
  if (Closed != kBaseOpen || N < 1) return true;
  // Many *.msg programs keep their high-water mark in 1.msg and never export
  // it, so a new message is never numbered 1 (an existing 1.msg is still
  // replaced when asked).
  if (N == 1 && N > Count) N = 2;
  Msg.SyncFlags(false);
  ConvertHeader(Msg, false);
  std::string Data(reinterpret_cast<const char*>(Header.data()), Header.size());
  Data += ComposeText(Msg);

  // Only a number the base holds is rewritten in place: one above Count is a
  // new message, and a file found there is another program's, written since
  // the folder was listed (a tosser numbering on from its own listing).
  const bool Replace = N <= Count && Exists(N);
  std::string Final;
  if (Replace ? ReplaceMessage(N, Data, &Final) : PlaceMessage(&N, Data, &Final)) return true;
  std::erase_if(Placed, [N](const tPlaced& P) { return P.Number == N; });
  if (SyncDeferred) {
    Unsynced.push_back(Final);
    Placed.push_back({N, Final, Data.size(), BytesHash(Data)});
  } else if (!Replace && SyncFiles(Env, {HostDir})) {
    // A new name the folder does not hold durably could be gone after a
    // power cut while the run goes by it (an AreaFix request counted as
    // sent): the message, a file of this write's own, goes again and the
    // write fails.
    (void)RemoveFile(Env, Final);
    return true;
  }
  if (auto It = std::lower_bound(Numbers.begin(), Numbers.end(), N); It == Numbers.end() || *It != N)
    Numbers.insert(It, N);
  Msg.State = kStateWritten;
  if (N > Count) Count = N;
  return false;
}

bool tMsgDirBase::CreateTemp(std::int32_t N, std::string* Temp) {
  // Exclusively and never through a link: a name another program (or anyone
  // who may write into the folder) put there, a symbolic link above all, is
  // left alone and another one taken.
  for (int Try = 0; Try < kTempTries; ++Try) {
    *Temp = HostDir + IntToStr(N).str() + "." + JustExtension(Path).str() + "." + std::to_string(ProcessId(Env)) +
            "." + std::to_string(++TempCounter) + ".tmp";
    if (!CreateFile(*Temp)) return false;
    if (Stream.Error() != EEXIST) return true;
  }
  return true;
}

bool tMsgDirBase::CreateFile(const std::string& Name) {
  if (Stream.CreateNew(Env, Name, AccessMode, NewFileMode)) return true;
  if (NewFileGroup >= 0) SetDescriptorGroup(Env, Stream.Descriptor(), static_cast<std::uint32_t>(NewFileGroup));
  return false;
}

bool tMsgDirBase::FillStream(std::string_view Data) {
  const bool Failed = Stream.Write(Data.data(), Data.size()) || (!SyncDeferred && Stream.Sync());
  Stream.Close();
  return Failed;
}

bool tMsgDirBase::ReplaceMessage(std::int32_t N, std::string_view Data, std::string* Final) {
  // A new file under a temporary name, renamed over the old one: a reader sees
  // the old message or the whole new one, never a part.
  *Final = HostFileName(N);
  std::string Temp;
  if (CreateTemp(N, &Temp)) return true;
  if (FillStream(Data) || RenamePath(Env, Temp, *Final) != 0) {
    // The write fails and says so. A temporary file that cannot be removed is
    // a name no reader takes for a message; the start-up sweep removes those
    // of the folders the jobs write into.
    (void)RemoveFile(Env, Temp);
    return true;
  }
  return false;
}

bool tMsgDirBase::PlaceMessage(std::int32_t* N, std::string_view Data, std::string* Final) {
  // Another program (a tosser) may write N.msg between the choice of N and
  // the moment the file takes the name: the name is taken only while it is
  // free, and the next number tried otherwise, a bounded number of times and
  // never past the highest number there is.
  std::string Temp;
  if (!DirectCreate) {
    if (CreateTemp(*N, &Temp)) return true;
    if (FillStream(Data)) {
      (void)RemoveFile(Env, Temp);
      return true;
    }
  }
  for (int Try = 0; Try < kNumberTries; ++Try) {
    if (Try > 0) {
      ++TakenMeanwhile;
      if (*N == std::numeric_limits<std::int32_t>::max()) break;
      ++*N;
    }
    *Final = HostFileName(*N);
    if (!DirectCreate) {
      const int Code = PlaceNewFile(Env, Temp, *Final);
      if (Code == 0) return false;
      if (Code == EEXIST) continue;
      if (Code != ENOTSUP) break;
      // Neither a no-replace rename nor a second name (vfat, SMB shares): the
      // message file itself is made exclusively, and written under its name.
      (void)RemoveFile(Env, Temp);
      Temp.clear();
      DirectCreate = true;
    }
    if (CreateFile(*Final)) {
      if (Stream.Error() == EEXIST) continue;
      return true;
    }
    if (FillStream(Data)) {
      (void)RemoveFile(Env, *Final);  // made by this write, so no other program's file
      return true;
    }
    return false;
  }
  if (!Temp.empty()) (void)RemoveFile(Env, Temp);
  return true;
}

bool tMsgDirBase::SyncWrites() {
  if (Unsynced.empty()) return false;
  bool Failed = SyncFiles(Env, Unsynced) || SyncFiles(Env, {HostDir});
  if (!Failed) Unsynced.clear();
  return Failed;
}

std::vector<std::int32_t> tMsgDirBase::NotStillOurs() {
  std::vector<std::int32_t> Theirs;
  std::string Bytes;
  for (const tPlaced& P : Placed) {
    tFile File;
    bool Same = false;
    if (File.OpenHost(Env, P.Name, kAccessRead + kDenyNone)) {
      // Gone (sent and removed, say): nothing tells it was written over. A
      // file that cannot be read back is not known to be ours.
      if (File.Error() == ENOENT) continue;
    } else if (const std::int64_t Size = File.SizeWhenOpened();
               Size >= 0 && static_cast<std::uint64_t>(Size) == P.Size) {
      // A read cut short: the file was being truncated meanwhile.
      Bytes.resize(static_cast<std::size_t>(Size));
      Same = !File.ReadAt(0, Bytes.data(), Bytes.size()) && BytesHash(Bytes) == P.Hash;
    }
    if (!Same) Theirs.push_back(P.Number);
  }
  Placed.clear();
  return Theirs;
}

bool tMsgDirBase::Delete(std::int32_t N) {
  ResetError();
  DropKept();
  LastRead = 0;
  // A look, not an open: the file must not be held by this base when it goes.
  if (Closed != kBaseOpen || !HostFileExists(Env, HostFileName(N))) return true;
  const std::string Name = HostFileName(N);
  // Held by another program, or not removable. The host name is asked too: the
  // file layer takes a '\' in it for a separator and would find no such file.
  if (DeleteUnheldFile(Env, Name) || HostFileExists(Env, Name)) return true;
  StoredNames.erase(N);
  std::erase_if(Placed, [N](const tPlaced& P) { return P.Number == N; });
  return false;
}

tShortString tMsgDirBase::MessageKey(std::int32_t N) {
  const std::string Name = HostFileName(N);
  tHostStatus St;
  const long long Size = Kept == N && Stream.IsOpen()       ? static_cast<long long>(Stream.SizeWhenOpened())
                         : !StatHostPath(Env, Name, &St) ? static_cast<long long>(St.Size)
                                                    : -1;
  return tShortString(JustFileName(Name)) + " " + IntToStr(Size);
}

}  // namespace torv
