// Squish file layout shared by the reader and the writer: the .sqd base header,
// frame header and message header, the .sqi index record, and their codecs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace torv {

inline constexpr std::size_t kSqBaseHeaderSize = 256;
inline constexpr std::size_t kSqFrameHeaderSize = 28;
inline constexpr std::size_t kSqMsgHeaderSize = 238;
inline constexpr std::size_t kSqIndexSize = 12;
inline constexpr std::uint32_t kSqFrameId = 0xAFAE4453u;
inline constexpr std::uint16_t kSqFrameMessage = 0;
inline constexpr std::uint16_t kSqFrameFree = 1;
inline constexpr std::uint32_t kSqAttrRead = 0x00080000u;  // the message was read

// Base header offsets; reserved bytes and the base name are carried through.
inline constexpr std::size_t kSqBhLen = 0;
inline constexpr std::size_t kSqBhNumMsg = 4;
inline constexpr std::size_t kSqBhHighMsg = 8;
inline constexpr std::size_t kSqBhSkipMsg = 12;
inline constexpr std::size_t kSqBhHighWater = 16;
inline constexpr std::size_t kSqBhUid = 20;
inline constexpr std::size_t kSqBhBaseName = 24;
inline constexpr std::size_t kSqBhBeginFrame = 104;
inline constexpr std::size_t kSqBhLastFrame = 108;
inline constexpr std::size_t kSqBhFreeFrame = 112;
inline constexpr std::size_t kSqBhLastFreeFrame = 116;
inline constexpr std::size_t kSqBhEndFrame = 120;
inline constexpr std::size_t kSqBhMaxMsg = 124;
inline constexpr std::size_t kSqBhKeepDays = 128;
inline constexpr std::size_t kSqBhSzSqHdr = 130;

// Frame header offsets.
inline constexpr std::size_t kSqFhId = 0;
inline constexpr std::size_t kSqFhNext = 4;
inline constexpr std::size_t kSqFhPrev = 8;
inline constexpr std::size_t kSqFhFrameLength = 12;
inline constexpr std::size_t kSqFhMsgLength = 16;
inline constexpr std::size_t kSqFhCLen = 20;
inline constexpr std::size_t kSqFhFrameType = 24;
inline constexpr std::size_t kSqFhReserved = 26;

// Message header offsets.
inline constexpr std::size_t kSqMhAttr = 0;
inline constexpr std::size_t kSqMhFrom = 4;
inline constexpr std::size_t kSqMhTo = 40;
inline constexpr std::size_t kSqMhSubject = 76;
inline constexpr std::size_t kSqMhOrig = 148;  // zone, net, node, point
inline constexpr std::size_t kSqMhDest = 156;
inline constexpr std::size_t kSqMhDateWritten = 164;  // DOS date, then DOS time
inline constexpr std::size_t kSqMhDateArrived = 168;
inline constexpr std::size_t kSqMhUtcOffset = 172;
inline constexpr std::size_t kSqMhReplyTo = 174;
inline constexpr std::size_t kSqMhReplies = 178;  // 9 x 4
inline constexpr std::size_t kSqMhUmsgId = 214;
inline constexpr std::size_t kSqMhFtsDate = 218;
inline constexpr std::size_t kSqNameWidth = 36;
inline constexpr std::size_t kSqSubjectWidth = 72;
inline constexpr std::size_t kSqFtsDateWidth = 20;
inline constexpr int kSqReplies = 9;

// Index record offsets.
inline constexpr std::size_t kSqIxOffset = 0;
inline constexpr std::size_t kSqIxUmsgId = 4;
inline constexpr std::size_t kSqIxHash = 8;

struct tSquishBaseHeader {
  std::uint16_t Len = kSqBaseHeaderSize;
  std::uint32_t NumMsg = 0;
  std::uint32_t HighMsg = 0;
  std::uint32_t SkipMsg = 0;
  std::uint32_t HighWater = 0;
  std::uint32_t Uid = 0;
  std::uint32_t BeginFrame = 0;
  std::uint32_t LastFrame = 0;
  std::uint32_t FreeFrame = 0;
  std::uint32_t LastFreeFrame = 0;
  std::uint32_t EndFrame = 0;
  std::uint32_t MaxMsg = 0;
  std::uint16_t KeepDays = 0;
  std::uint16_t SzSqHdr = kSqFrameHeaderSize;
};

struct tSquishFrameHeader {
  std::uint32_t Id = kSqFrameId;
  std::uint32_t Next = 0;
  std::uint32_t Prev = 0;
  std::uint32_t FrameLength = 0;
  std::uint32_t MsgLength = 0;
  std::uint32_t CLen = 0;
  std::uint16_t FrameType = kSqFrameMessage;
};

struct tSquishAddress {
  std::uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

// The numeric fields of the message header; the name, subject and date text
// fields are read and written in place with GetFieldText/PutFieldText.
struct tSquishMsgHeader {
  std::uint32_t Attr = 0;
  tSquishAddress Orig, Dest;
  std::uint16_t DateWrittenDate = 0, DateWrittenTime = 0;
  std::uint16_t DateArrivedDate = 0, DateArrivedTime = 0;
  std::uint16_t UtcOffset = 0;
  std::uint32_t ReplyTo = 0;
  std::array<std::uint32_t, kSqReplies> Replies{};
  std::uint32_t UmsgId = 0;
};

struct tSquishIndexRecord {
  std::uint32_t Offset = 0;
  std::uint32_t UmsgId = 0;
  std::uint32_t Hash = 0;
};

// Encoders patch only the fields they know, so other bytes of the buffer survive.
void DecodeSquishBaseHeader(const std::uint8_t* B, tSquishBaseHeader& H);
void EncodeSquishBaseHeader(const tSquishBaseHeader& H, std::uint8_t* B);
void DecodeSquishFrameHeader(const std::uint8_t* B, tSquishFrameHeader& F);
void EncodeSquishFrameHeader(const tSquishFrameHeader& F, std::uint8_t* B);
void DecodeSquishMsgHeader(const std::uint8_t* B, tSquishMsgHeader& H);
void EncodeSquishMsgHeader(const tSquishMsgHeader& H, std::uint8_t* B);
void DecodeSquishIndex(const std::uint8_t* B, tSquishIndexRecord& R);
void EncodeSquishIndex(const tSquishIndexRecord& R, std::uint8_t* B);

}  // namespace torv
