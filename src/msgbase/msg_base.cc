// tMsgBase: the operations the abstract base implements itself, the base spec
// and access-mode rules, and OpenBase.
#include "msgbase/msg_base.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "msgbase/base_kinds.h"
#include "msgbase/stored_text.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

tMsgBase::~tMsgBase() {
  Path.clear();
  AuxStream.Close();
  Stream.Close();
  Count = 0;
  Closed = kBaseNotOpened;
}

void tMsgBase::Prologue(std::string_view P, int Mode) {
  // Its result is not used: in a folder that could not be made, the kind's
  // open or create that follows fails.
  if (!CreateNothing && !DirExists(Env, JustPathName(P))) (void)MakeDirectoriesOf(Env, P);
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
  const bool Cut = End - Start > static_cast<std::int64_t>(kMessageTextMax);
  std::string Text(Cut ? kMessageTextMax : static_cast<std::size_t>(End - Start), '\0');
  if (Stream.ReadAt(static_cast<std::uint64_t>(Start), Text.data(), Text.size())) return true;
  ParseBytes(Msg, Text);
  if (Cut) Msg.TextCut = true;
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

bool tMsgBase::WriteNew(tMessage& Msg, std::int32_t* Number) {
  *Number = 0;
  // A base whose highest number is the last one there is takes no new message.
  if (Count < 0 || Count >= std::numeric_limits<std::int32_t>::max()) return true;
  if (Write(Msg, Count + 1)) return true;
  // Every kind leaves Count at the number it stored a new message under.
  *Number = Count;
  return false;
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

// Whether the extension of S is one of Exts (each with its dot), in either case.
bool ExtIs(std::string_view S, std::span<const std::string_view> Exts) {
  if (!HasExtension(S)) return false;
  tShortString E = UpStr(JustExtension(S));
  for (std::string_view X : Exts) {
    if (E == UpStr(X.substr(1))) return true;
  }
  return false;
}

// Whether a path given without a type character shows kind K by its form.
bool ShowsKind(const tBaseKind& K, std::string_view S) {
  if (K.Layout == tBaseLayout::kMsgFolder) return !HasExtension(S);
  return ExtIs(S, K.Required);
}

// Whether S names a file of a kind whose files are its path plus an extension.
bool NamesSetFile(std::string_view S) {
  for (const tBaseKind& K : BaseKinds()) {
    if (K.Layout == tBaseLayout::kExtensionSet && ExtIs(S, K.Required)) return true;
  }
  return false;
}

}  // namespace

tShortString NormaliseSpec(std::string_view Spec) {
  tShortString S(Spec);
  if (S.empty()) return S;
  if (!KindOfType(S[0])) {
    for (const tBaseKind& K : BaseKinds()) {
      if (ShowsKind(K, S)) {
        S = tShortString(1, K.Implied) + S;
        break;
      }
    }
  }
  if (NamesSetFile(S)) S = AddBackSlash(JustPathName(S)) + JustName(S);
  const tBaseKind* Kind = KindOfType(S[0]);
  if (Kind == nullptr) return S;
  if (Kind->Layout == tBaseLayout::kMsgFolder) {
    S = AddBackSlash(S) + "*" + Kind->Required[0];
  } else {
    S = AddBackSlash(JustPathName(S)) + JustFileName(S);
  }
  return S;
}

int NormaliseMode(int Mode) {
  int Access = Mode & 7;
  if (Access == kAccessRead || Access == kAccessReadWrite) return Mode;
  return (Mode & ~7) | kAccessReadWrite;
}

namespace {

// The base object for Spec and the path its Open takes; null for an unusable spec.
std::unique_ptr<tMsgBase> BaseForSpec(tEnv& Env, std::string_view Spec, tShortString& Normal, char& Kind) {
  if (Spec.size() <= 1) return nullptr;
  Normal = NormaliseSpec(Spec);
  if (Normal.empty()) return nullptr;
  const tBaseKind* K = KindOfType(Normal[0]);
  Kind = K != nullptr ? K->Letter : 0;
  return NewBaseOfKind(Env, Kind);
}

// A *.msg base's Open makes no message file and fails only where its folder
// is missing: whether its files were there is asked only when it failed (a
// listing of the folder saved on every open that works).
bool ListedAfterFailedOpen(char Kind) {
  const tBaseKind* K = KindOfType(Kind);
  return K != nullptr && K->Layout == tBaseLayout::kMsgFolder;
}

}  // namespace

std::unique_ptr<tMsgBase> OpenExistingBase(tEnv& Env, std::string_view Spec, int Mode, bool* Missing) {
  *Missing = false;
  tShortString S;
  char Kind = 0;
  std::unique_ptr<tMsgBase> Base = BaseForSpec(Env, Spec, S, Kind);
  if (!Base) return nullptr;
  std::string_view Rest = S.view().substr(1);
  const bool Listed = ListedAfterFailedOpen(Kind);
  const bool Existed = !Listed && BaseFilesExist(Env, Kind, Rest);
  Base->CreateNothing = true;
  if (!Base->Open(Rest, Mode) && Base->Closed == kBaseOpen) return Base;
  *Missing = !(Listed ? BaseFilesExist(Env, Kind, Rest) : Existed);
  return nullptr;
}

std::unique_ptr<tMsgBase> OpenBase(tEnv& Env, std::string_view Spec, int Mode) {
  tShortString S;
  char Kind = 0;
  std::unique_ptr<tMsgBase> Base = BaseForSpec(Env, Spec, S, Kind);
  if (!Base) return nullptr;
  std::string_view Rest = S.view().substr(1);
  // Decided before Open runs (a *.msg base: after it failed, see above): a base
  // whose files are there is never made anew, whatever made Open fail (damage,
  // a missing part, another program's lock).
  const bool Listed = ListedAfterFailedOpen(Kind);
  const bool Existed = !Listed && BaseFilesExist(Env, Kind, Rest);
  if (!Base->Open(Rest, Mode) && Base->Closed == kBaseOpen) return Base;
  if (Listed ? BaseFilesExist(Env, Kind, Rest) : Existed) return nullptr;
  if (Base->Create(Rest, Mode) || Base->Closed != kBaseOpen) return nullptr;
  return Base;
}

}  // namespace torv
