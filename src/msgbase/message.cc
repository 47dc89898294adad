// tMessage: reset, FTN address texts, serials, attribute bits and FLAGS words.
#include "msgbase/message.h"
#include "util/dates.h"

#include <cstdio>
#include <string>
#include <utility>

#include "msgbase/text_scan.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "util/strings.h"

namespace torv {

namespace {

// One row ties an AttrFlags index to its FLAGS word and its Attr bit; either half may be missing.
struct tAttrEntry {
  std::string_view Word;  // FLAGS word with its trailing space, empty when none
  std::uint32_t Bit;      // Attr bit, 0 when none
};

// Rows must stand in the order of tAttrFlag, because the row number is the AttrFlags index. A
// swapped pair would still compile and give flags each other's words and bits.
constexpr tAttrEntry kAttrTable[afCount] = {
    {"Pvt ", kAttrPrivate},
    {"Cra ", kAttrCrash},
    {"Rcv ", kAttrReceived},
    {"Snt ", kAttrSent},
    {"Att ", kAttrFileAttached},
    {"Trs ", kAttrInTransit},
    {"Orp ", kAttrOrphan},
    {"K/s ", kAttrKillSent},
    {"Loc ", kAttrLocal},
    {"Hld ", kAttrHold},
    {"FRq ", kAttrFileRequest},
    {"RRq ", kAttrReturnReceiptRequest},
    {"RRc ", kAttrIsReturnReceipt},
    {"ARq ", kAttrAuditRequest},
    {"URq ", kAttrFileUpdateRequest},
    {"", kAttrBaseSpecific1},
    {"", kAttrBaseSpecific2},
    {"", kAttrDeleted},
    {"A/s ", 0},
    {"Dir ", 0},
    {"Zon ", 0},
    {"Hub ", 0},
    {"Imm ", 0},
    {"Xma ", 0},
    {"Kfs ", 0},
    {"Tfs ", 0},
    {"Lok ", 0},
    {"Cfm ", 0},
};

// The first FLAGS-only word and the word that is recognised only to be dropped.
constexpr std::size_t kFirstFlagOnly = afArchiveSent;
constexpr std::string_view kDummyWord = "Dum ";

// The FLAGS words in upper case (they are ASCII, so UpStr leaves nothing else to do).
struct tUpperWord {
  char Text[4] = {};
  std::size_t Len = 0;
  constexpr std::string_view Word() const { return std::string_view(Text, Len); }
};
constexpr tUpperWord Upper(std::string_view W) {
  tUpperWord U;
  // Table words need exactly four characters, space included: a longer one is cut to four here, so
  // the length check below would still see 4.
  for (std::size_t I = 0; I < W.size() && I < sizeof U.Text; ++I) {
    const char C = W[I];
    U.Text[I] = C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
    U.Len = I + 1;
  }
  return U;
}
constexpr auto kUpperWords = [] {
  std::array<tUpperWord, afCount> A{};
  for (std::size_t I = 0; I < afCount; ++I) A[I] = Upper(kAttrTable[I].Word);
  return A;
}();
constexpr tUpperWord kUpperDummy = Upper(kDummyWord);
// SyncFlags relies on this length when it skips the search in a text shorter than four characters.
static_assert([] {
  for (const tUpperWord& W : kUpperWords)
    if (W.Len != 0 && W.Len != 4) return false;
  return kUpperDummy.Len == 4;
}());

const tCharSet kAddrDelims(".:/@");
const tCharSet kSpace(" ");
const tCharSet kBlanks(" \t");

// The cast keeps the low 16 bits, so a parsed 65536 becomes 0, and 65535 is the same as NoValue.
std::uint16_t Word16(std::string_view S) { return static_cast<std::uint16_t>(StrToInt(S)); }

// S up to (not including) its first C; all of S when there is none.
std::string_view UpTo(std::string_view S, char C) {
  std::size_t P = S.find(C);
  return P == std::string_view::npos ? S : S.substr(0, P);
}

// The address of S as an INTL kludge names it: without point and domain.
std::string_view IntlPart(std::string_view S) {
  std::size_t P = S.find_first_of(".@");
  return P == std::string_view::npos ? S : S.substr(0, P);
}

// Deletes every occurrence of Word from S; true when one was found.
bool DeleteAll(std::string& S, std::string_view Word) {
  bool Found = false;
  // The search restarts at the front after each erase, so a word formed by the erase goes too:
  // "PVPVT T " becomes "PVT " and then empty. Word must not be empty, since an empty one is found
  // forever.
  for (std::size_t P = S.find(Word); P != std::string::npos; P = S.find(Word)) {
    S.erase(P, Word.size());
    Found = true;
  }
  return Found;
}

}  // namespace

std::uint32_t AttrBitOf(std::size_t I) { return I < afCount ? kAttrTable[I].Bit : 0; }
std::string_view FlagWordOf(std::size_t I) { return I < afCount ? kAttrTable[I].Word : std::string_view(); }

tFtnAddress ParseFtnAddress(std::string_view S) {
  std::string_view W[5];
  // Parts are taken by position, whichever delimiter stands between them: 2:5020/1042.7@net gives
  // 2, 5020, 1042, 7 and the domain net.
  WordsOf(S, kAddrDelims, W, 5);
  tFtnAddress A;
  A.Zone = Word16(W[0]);
  A.Net = Word16(W[1]);
  A.Node = Word16(W[2]);
  A.Point = Word16(W[3]);
  A.Domain = W[4];
  return A;
}

// Writes no terminating zero; callers take the length from the returned end. Out needs room for
// four numbers of five digits and three separators, 23 characters.
char* PutFtnAddress(char* Out, std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point) {
  auto Num = [&Out](std::uint16_t V) {
    char D[5];
    int N = 0;
    // Digits come out lowest first, 5020 as 0, 2, 0, 5, and are then copied backwards. Testing
    // after the first digit makes a zero part print as "0".
    do {
      D[N++] = static_cast<char>('0' + V % 10);
      V = static_cast<std::uint16_t>(V / 10);
    } while (V != 0);
    while (N > 0) *Out++ = D[--N];
  };
  Num(Zone);
  *Out++ = ':';
  Num(Net);
  *Out++ = '/';
  Num(Node);
  if (Point > 0) {
    *Out++ = '.';
    Num(Point);
  }
  return Out;
}

void AppendFtnAddress(std::string& Out, std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point) {
  char Buf[kFtnAddressTextMax];
  Out.append(Buf, static_cast<std::size_t>(PutFtnAddress(Buf, Zone, Net, Node, Point) - Buf));
}

tShortString FtnAddressText(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point) {
  char Buf[kFtnAddressTextMax];
  return tShortString(std::string_view(Buf, static_cast<std::size_t>(PutFtnAddress(Buf, Zone, Net, Node, Point) - Buf)));
}

tShortString StripZeroPoint(std::string_view S) {
  if (StrToInt(WordOf(4, S, kAddrDelims)) == 0 && S.find('.') != std::string_view::npos) {
    return tShortString(UpTo(S, '.'));
  }
  return tShortString(S);
}

tShortString NewSerial(tEnv& Env) {
  tLocalTime T = LocalNow(Env);
  // The unsigned sum wraps at 32 bits and counts every month as 30 days. That is enough for a
  // varying serial, but no date can be read back from it.
  std::uint32_t V = static_cast<std::uint32_t>(T.Year) * 365u * 86400u + static_cast<std::uint32_t>(T.Month) * 30u * 86400u +
                    static_cast<std::uint32_t>(T.Day) * 86400u + static_cast<std::uint32_t>(T.Hour) * 3600u +
                    static_cast<std::uint32_t>(T.Min) * 60u + static_cast<std::uint32_t>(T.Sec);
  // The shift drops the top seven bits and frees the low seven for the hundredths of a second, 0
  // to 99.
  V = (V << 7) | (static_cast<std::uint32_t>(T.Msec / 10) & 127u);
  // The random number is wider than those seven bits, so it also changes the part made from the
  // seconds.
  V += RandomBelow(Env, 65535);
  char Buf[9];
  std::snprintf(Buf, sizeof Buf, "%08x", static_cast<unsigned>(V));
  return tShortString(Buf);
}

// Clear leaves Body, the line lists and TextCut alone, so they are emptied here; call Clear by
// itself to blank the header and keep the text.
void tMessage::Reset() {
  Body.Clear();
  ViaLines.Clear();
  Kludges.Clear();
  PathLines.Clear();
  SeenBy.Clear();
  TextCut = false;
  Clear();
}

void tMessage::Clear() {
  FromName.clear();
  ToName.clear();
  Subject.clear();
  DateText.clear();
  TimesRead = 0;
  DateWritten = {};
  DateArrived = {};
  ReplyTo = 0;
  MsgId.clear();
  ReplyId.clear();
  Intl.clear();
  Pid.clear();
  Tid.clear();
  TearLine.clear();
  HasTearLine = false;
  Origin.clear();
  HasOrigin = false;
  AreaTag.clear();
  Flags.clear();
  OtherFlags.clear();
  // An unset address part is NoValue and not 0, because 0 is a valid part, as in a point of 0.
  Orig = NoFtnAddress();
  Dest = NoFtnAddress();
  Cost = 0;
  Attr = 0;
  MsgNum = 0;
  UtcOffset = 0;
  Replies.fill(0);
  Uid = 0;
  AttrFlags.fill(false);
  State = kStateNew;
}

void tMessage::SetDate(const tDateTime& Dt) {
  DateWritten = Dt;
  DateText = FtsDateText(Dt).view().substr(0, 20);
}

void tMessage::SetOrigAddr(tEnv& Env, std::string_view S) {
  // Built apart and moved in last, so S may be a view of this message's own MsgId or Intl.
  tShortString Id(S);
  Id += ' ';
  Id += NewSerial(Env);
  SetOrigAddrOnly(S);
  MsgId = std::move(Id);
}

// Intl holds the destination first and the origin second. With Intl "2:5030/1 2:5020/9" and S
// "2:5020/1042.7" it becomes "2:5030/1 2:5020/1042".
void tMessage::SetOrigAddrOnly(std::string_view S) {
  // Everything is taken from S (and the old Intl) before a field changes.
  tShortString NewIntl(WordOf(1, Intl, kSpace));
  NewIntl += ' ';
  NewIntl += IntlPart(S);
  tFtnAddress A = ParseFtnAddress(S);
  Intl = std::move(NewIntl);
  Orig = std::move(A);
}

void tMessage::SetDestAddr(std::string_view S) {
  std::string_view T = WordOf(2, Intl, kSpace);
  // When the origin was set on an empty Intl, the text is a space and the origin, so the origin is
  // word 1.
  if (T.empty()) T = WordOf(1, Intl, kSpace);
  tShortString NewIntl(IntlPart(S));
  NewIntl += ' ';
  NewIntl += T;
  tFtnAddress A = ParseFtnAddress(S);
  Intl = std::move(NewIntl);
  Dest = std::move(A);
}

tShortString tMessage::OrigAddrText() const { return FtnAddressText(Orig.Zone, Orig.Net, Orig.Node, Orig.Point); }
void tMessage::AppendOrigAddrText(std::string& Out) const { AppendFtnAddress(Out, Orig.Zone, Orig.Net, Orig.Node, Orig.Point); }
tShortString tMessage::DestAddrText() const { return FtnAddressText(Dest.Zone, Dest.Net, Dest.Node, Dest.Point); }

// The hex escape ends at V only because V is no hex digit; a word starting with A to F would need
// a split literal.
void tMessage::AddVia(std::string_view S) { ViaLines.Add(tShortString("\x01Via ") + S); }

void tMessage::SetAttr(std::uint32_t Mask, bool On) {
  if (On) {
    Attr |= Mask;
  } else {
    Attr &= ~Mask;
  }
}

// Decoding "Pvt Dir XYZ" sets kAttrPrivate and AttrFlags[afDirect], leaves "XYZ" in OtherFlags and
// rebuilds Flags as "DIR". Words that have an Attr bit do not return to Flags.
void tMessage::SyncFlags(bool Decode) {
  if (Decode) {
    // Flags and a space, cut at 255 like every short string, in upper case.
    std::string S;
    S.reserve(Flags.size() + 1);
    S.append(Flags.view());
    // The added space lets the last word match, since the table words end in one.
    S += ' ';
    if (S.size() > kShortStringMax) S.resize(kShortStringMax);
    const unsigned char* Up = UpCaseTable();
    for (char& C : S) C = static_cast<char>(Up[static_cast<unsigned char>(C)]);
    // Every word has four characters, so a shorter S holds none.
    const bool MayHold = S.size() >= 4;
    bool Any = false;
    // A short S still has to clear the FLAGS-only entries; the earlier ones can be skipped because
    // words only add Attr bits.
    for (std::size_t I = MayHold ? 0 : kFirstFlagOnly; I < afCount; ++I) {
      const std::string_view W = kUpperWords[I].Word();
      if (W.empty()) continue;
      const bool Found = MayHold && S.find(W) != std::string::npos;
      Any = Any || Found;
      if (I < kFirstFlagOnly) {
        if (Found) Attr |= kAttrTable[I].Bit;
      } else {
        AttrFlags[I] = Found;
      }
    }
    // Deleting one word can join the pieces of another, so repeat until a pass finds none.
    for (bool Again = Any || (MayHold && S.find(kUpperDummy.Word()) != std::string::npos); Again;) {
      // In "PVDIR T " the first pass looks for PVT before DIR is removed, so only a second pass
      // finds the joined "PVT ". Such late words are dropped without setting a flag. Every repeat
      // follows a deletion, so S shrinks and the loop ends.
      Again = false;
      for (const tUpperWord& W : kUpperWords) {
        if (!W.Word().empty() && DeleteAll(S, W.Word())) Again = true;
      }
      if (DeleteAll(S, kUpperDummy.Word())) Again = true;
    }
    OtherFlags = TrimView(S, kBlanks);
    // Runs after the words were merged into Attr, so the flags show both the bits already there
    // and those the words added.
    for (std::size_t I = 0; I < kFirstFlagOnly; ++I) AttrFlags[I] = (Attr & kAttrTable[I].Bit) != 0;
  } else {
    // AttrFlags wins when encoding: an Attr bit set without its flag is cleared here. Bits outside
    // the table stay as they are.
    for (std::size_t I = 0; I < kFirstFlagOnly; ++I) SetAttr(kAttrTable[I].Bit, AttrFlags[I]);
  }
  Flags.clear();
  for (std::size_t I = kFirstFlagOnly; I < afCount; ++I) {
    if (!AttrFlags[I]) continue;
    if (!Flags.empty()) Flags += ' ';
    const std::string_view W = kUpperWords[I].Word();
    // Drops the word's own trailing space, as the separator is added in front: afDirect and
    // afLocked give "DIR LOK".
    Flags += W.substr(0, W.size() - 1);
  }
}

}  // namespace torv
