// JAM file layout shared by the reader and the writer: sizes and offsets of the
// base header (.jhr start), the message header, the index record (.jdx) and the
// subfield header, attribute bits, subfield identifiers, and their codecs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torv {

// Describes JAM records twice: as byte offsets within a file record and as structs with ready
// defaults, with the codecs declared at the end joining the two. Code that changes a record loads
// its bytes, decodes them, edits the struct and encodes it into the same buffer, so the bytes
// without a struct field keep their values. The constants are values of the file format, so
// changing one makes existing bases unreadable. The structs hold no pointers and own nothing.
inline constexpr std::size_t kJamBaseHeaderSize = 1024;
// The last field, kJamMhCost, starts at 72 and takes four bytes, which gives 76. Subfields are not
// part of this size.
inline constexpr std::size_t kJamMsgHeaderSize = 76;
inline constexpr std::size_t kJamIndexSize = 8;
inline constexpr std::size_t kJamSubfieldHeaderSize = 8;
inline constexpr std::uint32_t kJamSignature = 0x004D414Au;  // "JAM" and a NUL, read little-endian
inline constexpr std::uint16_t kJamRevision = 1;
// Default of PasswordCrc in both header structs. Clearing a struct to zero bytes would lose this
// marker, because 0 is a different value.
inline constexpr std::uint32_t kJamNoPassword = 0xFFFFFFFFu;

// Base header offsets; bytes 24..1023 are reserved and carried through.
inline constexpr std::size_t kJamBhSignature = 0;
inline constexpr std::size_t kJamBhDateCreated = 4;
inline constexpr std::size_t kJamBhModCounter = 8;
inline constexpr std::size_t kJamBhActiveMsgs = 12;
inline constexpr std::size_t kJamBhPasswordCrc = 16;
inline constexpr std::size_t kJamBhBaseMsgNum = 20;
// First byte after BaseMsgNum (20 + 4); the reserved area runs from here for 1024 - 24 = 1000
// bytes.
inline constexpr std::size_t kJamBhReserved = 24;

// Message header offsets; the word at 6 is reserved and carried through.
inline constexpr std::size_t kJamMhSignature = 0;
inline constexpr std::size_t kJamMhRevision = 4;
// Fills the gap between Revision, which ends at 6, and SubfieldLen, which starts at 8. Neither
// codec of the message header touches it.
inline constexpr std::size_t kJamMhReserved = 6;
inline constexpr std::size_t kJamMhSubfieldLen = 8;
inline constexpr std::size_t kJamMhTimesRead = 12;
inline constexpr std::size_t kJamMhMsgIdCrc = 16;
inline constexpr std::size_t kJamMhReplyCrc = 20;
inline constexpr std::size_t kJamMhReplyTo = 24;
inline constexpr std::size_t kJamMhReply1st = 28;
inline constexpr std::size_t kJamMhReplyNext = 32;
inline constexpr std::size_t kJamMhDateWritten = 36;
inline constexpr std::size_t kJamMhDateReceived = 40;
inline constexpr std::size_t kJamMhDateProcessed = 44;
inline constexpr std::size_t kJamMhMsgNum = 48;
inline constexpr std::size_t kJamMhAttribute = 52;
inline constexpr std::size_t kJamMhAttribute2 = 56;
inline constexpr std::size_t kJamMhTextOffset = 60;
inline constexpr std::size_t kJamMhTextLen = 64;
inline constexpr std::size_t kJamMhPasswordCrc = 68;
inline constexpr std::size_t kJamMhCost = 72;

// Index record offsets.
inline constexpr std::size_t kJamIxToCrc = 0;
inline constexpr std::size_t kJamIxHdrOffset = 4;

// Attribute bits.
inline constexpr std::uint32_t kJamAttrLocal = 0x00000001u;
// These bits differ from the kAttr bits of tMessage, so they need translating one by one: 0x2 is
// in transit here but kAttrCrash there.
inline constexpr std::uint32_t kJamAttrInTransit = 0x00000002u;
inline constexpr std::uint32_t kJamAttrPrivate = 0x00000004u;
inline constexpr std::uint32_t kJamAttrRead = 0x00000008u;
inline constexpr std::uint32_t kJamAttrSent = 0x00000010u;
inline constexpr std::uint32_t kJamAttrKillSent = 0x00000020u;
inline constexpr std::uint32_t kJamAttrArchiveSent = 0x00000040u;
inline constexpr std::uint32_t kJamAttrHold = 0x00000080u;
inline constexpr std::uint32_t kJamAttrCrash = 0x00000100u;
inline constexpr std::uint32_t kJamAttrImmediate = 0x00000200u;
inline constexpr std::uint32_t kJamAttrDirect = 0x00000400u;
// Bit 0x800 has no name here, so the values jump from 0x400 to 0x1000 and cannot be derived by
// counting entries.
inline constexpr std::uint32_t kJamAttrFileRequest = 0x00001000u;
inline constexpr std::uint32_t kJamAttrFileAttach = 0x00002000u;
inline constexpr std::uint32_t kJamAttrTruncFile = 0x00004000u;
inline constexpr std::uint32_t kJamAttrKillFile = 0x00008000u;
inline constexpr std::uint32_t kJamAttrReceiptReq = 0x00010000u;
inline constexpr std::uint32_t kJamAttrConfirmReq = 0x00020000u;
inline constexpr std::uint32_t kJamAttrOrphan = 0x00040000u;
inline constexpr std::uint32_t kJamAttrTypeEcho = 0x01000000u;
inline constexpr std::uint32_t kJamAttrTypeNet = 0x02000000u;
inline constexpr std::uint32_t kJamAttrLocked = 0x40000000u;
// A flag in the message header, separate from the index marker: IsDeleted looks at the index
// record and does not see this bit.
inline constexpr std::uint32_t kJamAttrDeleted = 0x80000000u;

// Subfield identifiers.
inline constexpr std::uint32_t kJamSfOAddress = 0;
inline constexpr std::uint32_t kJamSfDAddress = 1;
inline constexpr std::uint32_t kJamSfSenderName = 2;
inline constexpr std::uint32_t kJamSfReceiverName = 3;
inline constexpr std::uint32_t kJamSfMsgId = 4;
inline constexpr std::uint32_t kJamSfReplyId = 5;
inline constexpr std::uint32_t kJamSfSubject = 6;
inline constexpr std::uint32_t kJamSfPid = 7;
inline constexpr std::uint32_t kJamSfTrace = 8;
inline constexpr std::uint32_t kJamSfEnclosedFile = 9;
inline constexpr std::uint32_t kJamSfEnclosedFileWAlias = 10;
inline constexpr std::uint32_t kJamSfEnclosedFreq = 11;
inline constexpr std::uint32_t kJamSfEnclosedFileWCard = 12;
inline constexpr std::uint32_t kJamSfEnclosedIndirFile = 13;
// The numbers are sparse from here on (13, then 1000, then 2000), so compare against the constants
// instead of using an identifier as a table index.
inline constexpr std::uint32_t kJamSfEmbInDat = 1000;
inline constexpr std::uint32_t kJamSfFtsKludge = 2000;
inline constexpr std::uint32_t kJamSfSeenBy2D = 2001;
inline constexpr std::uint32_t kJamSfPath2D = 2002;
inline constexpr std::uint32_t kJamSfFlags = 2003;

// The defaults describe an empty base without a password. DateCreated stays 0 until the caller
// sets it.
struct tJamBaseHeader {
  std::uint32_t Signature = kJamSignature;
  std::uint32_t DateCreated = 0;
  std::uint32_t ModCounter = 0;
  std::uint32_t ActiveMsgs = 0;
  std::uint32_t PasswordCrc = kJamNoPassword;
  // Starting at 1 keeps 0, the default of ReplyTo, Reply1st and ReplyNext, outside the numbers of
  // a fresh base.
  std::uint32_t BaseMsgNum = 1;
};

// Use the codecs, not a raw copy, to move this to or from a file: the struct has no member for the
// reserved word, and its padding is up to the compiler.
struct tJamMsgHeader {
  std::uint32_t Signature = kJamSignature;
  std::uint16_t Revision = kJamRevision;
  std::uint32_t SubfieldLen = 0;
  std::uint32_t TimesRead = 0;
  std::uint32_t MsgIdCrc = 0;
  std::uint32_t ReplyCrc = 0;
  std::uint32_t ReplyTo = 0;
  std::uint32_t Reply1st = 0;
  std::uint32_t ReplyNext = 0;
  std::uint32_t DateWritten = 0;
  std::uint32_t DateReceived = 0;
  std::uint32_t DateProcessed = 0;
  std::uint32_t MsgNum = 0;
  std::uint32_t Attribute = 0;
  std::uint32_t Attribute2 = 0;
  std::uint32_t TextOffset = 0;
  std::uint32_t TextLen = 0;
  std::uint32_t PasswordCrc = kJamNoPassword;
  std::uint32_t Cost = 0;
};

// A default record is all zero and therefore counts as live. IsDeleted compares both fields
// because 0xFFFFFFFF can also be an ordinary CRC; encoding a record with both fields at that value
// yields the deleted marker.
struct tJamIndexRecord {
  std::uint32_t ToCrc = 0;
  std::uint32_t HdrOffset = 0;
  // A deleted message's record is eight 0xFF bytes.
  bool IsDeleted() const { return ToCrc == 0xFFFFFFFFu && HdrOffset == 0xFFFFFFFFu; }
};

// With a high half of 0, Id equals the kJamSf constant. With low half 2 and high half 1 it is
// 0x00010002 (65538), which matches none of them.
struct tJamSubfieldHeader {
  std::uint32_t Id = 0;  // low and high 16-bit identifiers read as one number
  std::uint32_t DataLen = 0;
};

// Encoders patch only the fields they know, so reserved bytes of the buffer survive.
void DecodeJamBaseHeader(const std::uint8_t* B, tJamBaseHeader& H);
void EncodeJamBaseHeader(const tJamBaseHeader& H, std::uint8_t* B);
void DecodeJamMsgHeader(const std::uint8_t* B, tJamMsgHeader& H);
void EncodeJamMsgHeader(const tJamMsgHeader& H, std::uint8_t* B);
void DecodeJamIndex(const std::uint8_t* B, tJamIndexRecord& R);
// The two fields cover all eight bytes, so the buffer needs no earlier content, unlike the buffers
// of the two header encoders.
void EncodeJamIndex(const tJamIndexRecord& R, std::uint8_t* B);
void DecodeJamSubfieldHeader(const std::uint8_t* B, tJamSubfieldHeader& S);
void EncodeJamSubfieldHeader(const tJamSubfieldHeader& S, std::uint8_t* B);

}  // namespace torv
