// tMessage: the in-memory FidoNet message that every message base reads into
// and writes from, with FTN address texts, attribute bits and FLAGS words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/line_list.h"
#include "msgbase/memory_stream.h"
#include "util/dates.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

// A 16-bit address part without a value.
inline constexpr std::uint16_t NoValue = 65535;
inline constexpr std::uint16_t DefaultZone = 2;

// Bits of tMessage::Attr.
inline constexpr std::uint32_t kAttrPrivate = 0x0001;
inline constexpr std::uint32_t kAttrCrash = 0x0002;
inline constexpr std::uint32_t kAttrReceived = 0x0004;
inline constexpr std::uint32_t kAttrSent = 0x0008;
inline constexpr std::uint32_t kAttrFileAttached = 0x0010;
inline constexpr std::uint32_t kAttrInTransit = 0x0020;
inline constexpr std::uint32_t kAttrOrphan = 0x0040;
inline constexpr std::uint32_t kAttrKillSent = 0x0080;
inline constexpr std::uint32_t kAttrLocal = 0x0100;
inline constexpr std::uint32_t kAttrHold = 0x0200;
inline constexpr std::uint32_t kAttrFileRequest = 0x0800;
inline constexpr std::uint32_t kAttrReturnReceiptRequest = 0x1000;
inline constexpr std::uint32_t kAttrIsReturnReceipt = 0x2000;
inline constexpr std::uint32_t kAttrAuditRequest = 0x4000;
inline constexpr std::uint32_t kAttrFileUpdateRequest = 0x8000;
inline constexpr std::uint32_t kAttrBaseSpecific1 = 0x00010000; // base-specific, kept through Squish
inline constexpr std::uint32_t kAttrBaseSpecific2 = 0x00020000; // base-specific, kept through Squish
inline constexpr std::uint32_t kAttrDeleted = 0x80000000;

// Indexes of tMessage::AttrFlags. 0..17 mirror Attr bits, 18..27 exist only as
// FLAGS words.
enum tAttrFlag : std::size_t {
  afPrivate = 0,
  afCrash,
  afReceived,
  afSent,
  afFileAttached,
  afInTransit,
  afOrphan,
  afKillSent,
  afLocal,
  afHold,
  afFileRequest,
  afReturnReceiptRequest,
  afIsReturnReceipt,
  afAuditRequest,
  afFileUpdateRequest,
  afBaseSpecific1,
  afBaseSpecific2,
  afDeleted,
  afArchiveSent,  // 18 "A/s "
  afDirect,       // "Dir "
  afZoneGate,     // "Zon "
  afHubRouting,   // "Hub "
  afImmediate,    // "Imm "
  afXmail,        // "Xma "
  afKillFileSent, // "Kfs "
  afTruncFileSent,// "Tfs "
  afLocked,       // "Lok "
  afConfirmReceipt,  // 27 "Cfm "
  afCount
};

// The Attr bit of AttrFlags index I (0 for indexes 18..27).
std::uint32_t AttrBitOf(std::size_t I);
// The FLAGS word of AttrFlags index I with its trailing space ("Pvt "), empty
// for indexes 15..17.
std::string_view FlagWordOf(std::size_t I);

// Values of tMessage::State.
inline constexpr std::uint8_t kStateNew = 0;
inline constexpr std::uint8_t kStateRead = 2;
inline constexpr std::uint8_t kStateWritten = 3;

inline constexpr std::size_t kMaxReplies = 66;

// The parts of an FTN address text "zone:net/node.point@domain": the words
// between runs of '.', '/', ':' and '@'; a part that is not a number is 0.
struct tFtnAddress {
  std::uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  tShortString Domain;
};
tFtnAddress ParseFtnAddress(std::string_view S);
// An address with no part set (each NoValue) and no domain. A function, not a
// constant: a global with a destructor is registered at exit, and the heap
// figure at the end of a run would count the C library's block for it.
inline tFtnAddress NoFtnAddress() { return {NoValue, NoValue, NoValue, NoValue, {}}; }
// zone ":" net "/" node, then "." point when the point is above 0.
tShortString FtnAddressText(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point);
// The same text appended to Out, or written at Out (at most
// kFtnAddressTextMax characters) with the end returned.
void AppendFtnAddress(std::string& Out, std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point);
inline constexpr std::size_t kFtnAddressTextMax = 23;  // 65535:65535/65535.65535
char* PutFtnAddress(char* Out, std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::uint16_t Point);
// 1:2/3.0 -> 1:2/3; any other text unchanged.
tShortString StripZeroPoint(std::string_view S);
// The serial of a new MSGID: eight lower-case hexadecimal digits made from the
// local clock and a pseudo-random number.
tShortString NewSerial(tEnv& Env);

class tMessage {
 public:
  tMessage() { Reset(); }

  // Empties every text, Body and the line lists, then Clear.
  void Reset();
  // Zeroes the header fields (FromName .. AttrFlags), addresses := NoValue, State := 0.
  void Clear();

  const tShortString& GetFromName() const { return FromName; }
  const tShortString& GetToName() const { return ToName; }
  const tShortString& GetSubject() const { return Subject; }
  void SetFromName(std::string_view S) { FromName = S; }
  void SetToName(std::string_view S) { ToName = S; }
  void SetSubject(std::string_view S) { Subject = S; }
  // DateWritten := Dt; DateText := its FTS text.
  void SetDate(const tDateTime& Dt);

  // Origin address from S; MsgId := S + " " + a new serial (NewSerial(Env)); Intl's origin part := S without point.
  void SetOrigAddr(tEnv& Env, std::string_view S);
  // SetOrigAddr without the new MsgId (for a base that stores the MSGID apart).
  void SetOrigAddrOnly(std::string_view S);
  // Destination address from S; Intl's destination part := S without point.
  void SetDestAddr(std::string_view S);
  tShortString OrigAddrText() const;
  tShortString DestAddrText() const;
  void AppendOrigAddrText(std::string& Out) const;

  void AddVia(std::string_view S);
  void SetAttr(std::uint32_t Mask, bool On);
  bool TestAttr(std::uint32_t Mask) const { return (Attr & Mask) != 0; }
  // Decode (after reading): FLAGS words -> Attr, AttrFlags, Flags, OtherFlags.
  // Encode (before writing): AttrFlags -> Attr and Flags.
  void SyncFlags(bool Decode);
  // Completes addresses, MsgId, Intl and the date after a read (stored_text.cc).
  void Normalize(tEnv& Env);

  // Header block (cleared by Clear).
  tShortString FromName;
  tShortString ToName;
  tShortString Subject;
  tShortString DateText;  // at most 20 characters
  std::uint16_t TimesRead = 0;
  tDateTime DateWritten;
  tDateTime DateArrived;
  std::uint32_t ReplyTo = 0;
  tShortString MsgId;
  tShortString ReplyId;
  tShortString Intl;
  tShortString Pid;
  tShortString Tid;
  tShortString TearLine;  // what follows "---"
  bool HasTearLine = false;
  tShortString Origin;  // text between " * Origin: " and the address in parentheses
  bool HasOrigin = false;
  tShortString AreaTag;  // empty for netmail
  tShortString Flags;
  tShortString OtherFlags;
  // Origin and destination; NoValue marks a part without a value.
  tFtnAddress Orig = NoFtnAddress();
  tFtnAddress Dest = NoFtnAddress();
  std::uint16_t Cost = 0;
  std::uint32_t Attr = 0;
  std::uint32_t MsgNum = 0;
  std::uint16_t UtcOffset = 0;
  std::array<std::uint32_t, kMaxReplies> Replies{};  // Replies[0] is the first reply
  std::uint32_t Uid = 0;
  std::array<bool, afCount> AttrFlags{};

  tMemoryStream Body;   // the text without head kludges and trailer lines
  tLineList ViaLines;   // whole ^AVia, ^ARecd and ^AForwarded lines
  tLineList Kludges;    // whole lines of every other kludge (with ^A)
  tLineList PathLines;  // values of ^APATH: lines
  tLineList SeenBy;     // values of SEEN-BY: lines
  std::uint8_t State = kStateNew;
  // Set by a read that brought in only the first kMessageTextMax bytes of a
  // longer stored text (msg_base.h); cleared by Reset.
  bool TextCut = false;
};

}  // namespace torv
