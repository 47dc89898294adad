// tMsgBase: the operations the abstract base implements itself, the base spec
// and access-mode rules, and OpenBase.
#include "msgbase/msg_base.h"

#include <string>

#include "msgbase/stored_text.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

tMsgBase::~tMsgBase() {
  Path.clear();
  AuxStream.Close();
  Stream.Close();
  Count = 0;
  Closed = kBaseNotOpened;
}

void tMsgBase::Prologue(std::string_view P, int Mode) {
  if (!CreateNothing && !DirExists(JustPathName(P))) (void)ForceDirectories(P);
  Path = P;
  Closed = kBaseNotOpened;
  AccessMode = NormaliseMode(Mode);
  Count = 0;
}

bool tMsgBase::Exists(std::int32_t N) { return Closed == kBaseOpen && N >= 1 && N <= Count; }

void tMsgBase::ParseBytes(tMessage& Msg, std::string_view Text) {
  if (HeaderOnly) {
    SplitHead(Msg, Text);
  } else {
    Msg.Body.Assign(Text);
    SplitText(Msg);
  }
  Msg.Body.Seek(0);
  Msg.Body.ResetStatus();
}

bool tMsgBase::ParseText(tMessage& Msg, std::int64_t Start, std::int64_t End) {
  if (!Stream.IsOpen() || Start < 0 || Start >= End) return true;
  std::int64_t Size = Stream.Size();
  if (Size < 0 || Start > Size || End > Size) return true;
  ResetError();
  std::string Text(static_cast<std::size_t>(End - Start), '\0');
  if (Stream.ReadAt(static_cast<std::uint64_t>(Start), Text.data(), Text.size())) return true;
  ParseBytes(Msg, Text);
  return false;
}

tShortString tMsgBase::MessageKey(std::int32_t N) {
  tMessage Msg;
  if (ReadHeader(Msg, N)) return IntToStr(N) + " ?";
  return IntToStr(N) + " " + Msg.MsgId;
}

bool tMsgBase::ReadHeader(tMessage& Msg, std::int32_t N) {
  HeaderOnly = true;
  bool Failed = Read(Msg, N);
  HeaderOnly = false;
  return Failed;
}

namespace {
// A link of message N found in the cache is returned at once; otherwise the
// kind loads the links of N (a no-op for kinds without reply chains) and the
// cache answers: the field when it now holds N, else -1 with N noted.
std::int32_t CachedLink(tMsgBase& B, std::int32_t N, std::int32_t tLinkCache::*Field) {
  tLinkCache& C = B.LinkCache;
  if (C.Number == N && C.*Field > 0) return C.*Field;
  B.LoadReplyLinks(N);
  if (C.Number == N) return C.*Field;
  C.Number = N;
  return -1;
}
}  // namespace

std::int32_t tMsgBase::GetReplyTo(std::int32_t N) { return CachedLink(*this, N, &tLinkCache::ReplyTo); }
std::int32_t tMsgBase::GetReply1st(std::int32_t N) { return CachedLink(*this, N, &tLinkCache::Reply1st); }
std::int32_t tMsgBase::GetReplyNext(std::int32_t N) { return CachedLink(*this, N, &tLinkCache::ReplyNext); }

bool tTextMsgBase::WriteText(const tMessage& Msg, std::int64_t) {
  if (!Stream.IsOpen()) return true;
  std::string T = ComposeText(Msg);
  return Stream.Write(T.data(), T.size());
}

namespace {

bool IsTypeChar(char C) {
  switch (UpCaseChar(static_cast<unsigned char>(C))) {
    case 'P':
    case 'F':
    case 'S':
    case 'J':
    case '#':
    case '$':
    case '!':
      return true;
    default:
      return false;
  }
}

bool ExtIs(std::string_view S, std::initializer_list<std::string_view> Exts) {
  if (!HasExtension(S)) return false;
  tShortString E = UpStr(JustExtension(S));
  for (std::string_view X : Exts) {
    if (E == UpStr(X)) return true;
  }
  return false;
}

}  // namespace

tShortString NormaliseSpec(std::string_view Spec) {
  tShortString S(Spec);
  if (S.empty()) return S;
  if (!IsTypeChar(S[0])) {
    if (ExtIs(S, {"jhr", "jdt", "jdx"})) {
      S = "!" + S;
    } else if (ExtIs(S, {"sqd", "sqi"})) {
      S = "$" + S;
    } else if (!HasExtension(S)) {
      S = "#" + S;
    } else if (ExtIs(S, {"pkt"})) {
      S = "P" + S;
    }
  }
  if (ExtIs(S, {"jhr", "jdt", "jdx", "sqd", "sqi"})) S = AddBackSlash(JustPathName(S)) + JustName(S);
  switch (UpCaseChar(static_cast<unsigned char>(S[0]))) {
    case '#':
    case 'F':
      S = AddBackSlash(S) + "*.msg";
      break;
    case 'P':
    case 'S':
    case '$':
    case 'J':
    case '!':
      S = AddBackSlash(JustPathName(S)) + JustFileName(S);
      break;
    default:
      break;
  }
  return S;
}

int NormaliseMode(int Mode) {
  int Access = Mode & 7;
  if (Access == kAccessRead || Access == kAccessReadWrite) return Mode;
  return (Mode & ~7) | kAccessReadWrite;
}

namespace {

// The kind letter of a normalised spec's type character, 0 for none.
char KindOf(char Type) {
  switch (UpCaseChar(static_cast<unsigned char>(Type))) {
    case 'F':
    case '#':
      return 'F';
    case 'S':
    case '$':
      return 'S';
    case 'J':
    case '!':
      return 'J';
    case 'P':
      return 'P';
    default:
      return 0;
  }
}

}  // namespace

namespace {

// The base object for Spec and the path its Open takes; null for an unusable spec.
std::unique_ptr<tMsgBase> BaseForSpec(std::string_view Spec, tShortString& Normal, char& Kind) {
  if (Spec.size() <= 1) return nullptr;
  Normal = NormaliseSpec(Spec);
  if (Normal.empty()) return nullptr;
  Kind = KindOf(Normal[0]);
  return NewBaseOfKind(Kind);
}

}  // namespace

std::unique_ptr<tMsgBase> OpenExistingBase(std::string_view Spec, int Mode, bool* Missing) {
  *Missing = false;
  tShortString S;
  char Kind = 0;
  std::unique_ptr<tMsgBase> Base = BaseForSpec(Spec, S, Kind);
  if (!Base) return nullptr;
  std::string_view Rest = S.view().substr(1);
  const bool Existed = BaseFilesExist(Kind, Rest);
  Base->CreateNothing = true;
  if (!Base->Open(Rest, Mode) && Base->Closed == kBaseOpen) return Base;
  *Missing = !Existed;
  return nullptr;
}

std::unique_ptr<tMsgBase> OpenBase(std::string_view Spec, int Mode) {
  tShortString S;
  char Kind = 0;
  std::unique_ptr<tMsgBase> Base = BaseForSpec(Spec, S, Kind);
  if (!Base) return nullptr;
  std::string_view Rest = S.view().substr(1);
  // Decided before Open runs: a base whose files are there is never made anew,
  // whatever made Open fail (damage, a missing part, another program's lock).
  bool Existed = BaseFilesExist(Kind, Rest);
  if (!Base->Open(Rest, Mode) && Base->Closed == kBaseOpen) return Base;
  if (Existed) return nullptr;
  if (Base->Create(Rest, Mode) || Base->Closed != kBaseOpen) return nullptr;
  return Base;
}
