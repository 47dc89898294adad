// tMessage: reset, FTN address texts, serials, attribute bits and FLAGS words.
#include "msgbase/message.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/random.h"
#include "util/strings.h"

namespace {

struct tAttrEntry {
  std::string_view Word;  // FLAGS word with its trailing space, empty when none
  std::uint32_t Bit;      // Attr bit, 0 when none
};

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

const tCharSet kAddrDelims(".:/@");
const tCharSet kSpace(" ");

std::uint16_t Word16(std::string_view S) { return static_cast<std::uint16_t>(StrToInt(S)); }

// S up to (not including) its first C; all of S when there is none.
std::string_view UpTo(std::string_view S, char C) {
  std::size_t P = S.find(C);
  return P == std::string_view::npos ? S : S.substr(0, P);
}

// Deletes every occurrence of Word from S; true when one was found.
bool DeleteAll(std::string& S, std::string_view Word) {
  bool Found = false;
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
  tFtnAddress A;
  A.Zone = Word16(ExtractWord(1, S, kAddrDelims));
  A.Net = Word16(ExtractWord(2, S, kAddrDelims));
  A.Node = Word16(ExtractWord(3, S, kAddrDelims));
  A.Point = Word16(ExtractWord(4, S, kAddrDelims));
  A.Domain = ExtractWord(5, S, kAddrDelims);
  return A;
}

tShortString FtnAddressText(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point) {
  tShortString S = IntToStr(Zone) + ":" + IntToStr(Net) + "/" + IntToStr(Node);
  if (Point > 0) S += "." + IntToStr(Point);
  return S;
}

tShortString StripZeroPoint(std::string_view S) {
  if (StrToInt(ExtractWord(4, S, kAddrDelims)) == 0 && S.find('.') != std::string_view::npos) {
    return tShortString(UpTo(S, '.'));
  }
  return tShortString(S);
}

tShortString NewSerial() {
  tLocalTime T = LocalNow();
  std::uint32_t V = static_cast<std::uint32_t>(T.Year) * 365u * 86400u + static_cast<std::uint32_t>(T.Month) * 30u * 86400u +
                    static_cast<std::uint32_t>(T.Day) * 86400u + static_cast<std::uint32_t>(T.Hour) * 3600u +
                    static_cast<std::uint32_t>(T.Min) * 60u + static_cast<std::uint32_t>(T.Sec);
  V = (V << 7) | (static_cast<std::uint32_t>(T.Msec / 10) & 127u);
  V += RandomBelow(65535);
  char Buf[9];
  std::snprintf(Buf, sizeof Buf, "%08x", static_cast<unsigned>(V));
  return tShortString(Buf);
}

void tMessage::Reset() {
  Body.Clear();
  ViaLines.Clear();
  Kludges.Clear();
  PathLines.Clear();
  SeenBy.Clear();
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
  OrigZone = DestZone = OrigNode = DestNode = OrigNet = DestNet = OrigPoint = DestPoint = NoValue;
  OrigDomain.clear();
  DestDomain.clear();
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
  DateText = FtsDateText(Dt);
  DateText.resize(DateText.size() < 20 ? DateText.size() : 20);
}

void tMessage::SetOrigAddr(std::string_view S) {
  MsgId = tShortString(S) + " " + NewSerial();
  Intl = ExtractWord(1, Intl, kSpace) + " " + UpTo(S, '.');
  tFtnAddress A = ParseFtnAddress(S);
  OrigZone = A.Zone;
  OrigNet = A.Net;
  OrigNode = A.Node;
  OrigPoint = A.Point;
  OrigDomain = A.Domain;
}

void tMessage::SetDestAddr(std::string_view S) {
  tShortString T = ExtractWord(2, Intl, kSpace);
  if (WordCount(Intl, kSpace) < 2) T = ExtractWord(1, Intl, kSpace);
  Intl = tShortString(UpTo(S, '.')) + " " + T;
  tFtnAddress A = ParseFtnAddress(S);
  DestZone = A.Zone;
  DestNet = A.Net;
  DestNode = A.Node;
  DestPoint = A.Point;
  DestDomain = A.Domain;
}

tShortString tMessage::OrigAddrText() const { return FtnAddressText(OrigZone, OrigNet, OrigNode, OrigPoint); }
tShortString tMessage::DestAddrText() const { return FtnAddressText(DestZone, DestNet, DestNode, DestPoint); }

void tMessage::AddVia(std::string_view S) { ViaLines.Add(tShortString("\x01Via ") + S); }

void tMessage::SetAttr(std::uint32_t Mask, bool On) {
  if (On) {
    Attr |= Mask;
  } else {
    Attr &= ~Mask;
  }
}

void tMessage::SyncFlags(bool Decode) {
  if (Decode) {
    std::string S(UpStr(Flags.str() + " ").view());
    for (std::size_t I = 0; I < afCount; ++I) {
      const tAttrEntry& E = kAttrTable[I];
      if (E.Word.empty()) continue;
      bool Found = S.find(UpStr(E.Word).view()) != std::string::npos;
      if (I < kFirstFlagOnly) {
        if (Found) Attr |= E.Bit;
      } else {
        AttrFlags[I] = Found;
      }
    }
    // Deleting one word can join the pieces of another, so repeat until a pass finds none.
    for (bool Again = true; Again;) {
      Again = false;
      for (const tAttrEntry& E : kAttrTable) {
        if (!E.Word.empty() && DeleteAll(S, UpStr(E.Word).view())) Again = true;
      }
      if (DeleteAll(S, UpStr(kDummyWord).view())) Again = true;
    }
    OtherFlags = Trim(S, tCharSet(" \t"));
    for (std::size_t I = 0; I < kFirstFlagOnly; ++I) AttrFlags[I] = (Attr & kAttrTable[I].Bit) != 0;
  } else {
    for (std::size_t I = 0; I < kFirstFlagOnly; ++I) SetAttr(kAttrTable[I].Bit, AttrFlags[I]);
  }
  Flags.clear();
  for (std::size_t I = kFirstFlagOnly; I < afCount; ++I) {
    if (!AttrFlags[I]) continue;
    if (!Flags.empty()) Flags += ' ';
    Flags += UpStr(kAttrTable[I].Word.substr(0, kAttrTable[I].Word.size() - 1));
  }
}
