// FidoNet packet layout (type 2 with the zone and point fields of the 2+
// variant): the 58-byte packet header, the fixed part of a packed message, and
// their codecs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torv {

inline constexpr std::size_t kPktHeaderSize = 58;
inline constexpr std::size_t kPktHeaderBufSize = 60;  // the header and the two bytes after it
inline constexpr std::size_t kPktMsgFixedSize = 34;    // type word, fixed fields and date text
inline constexpr std::uint16_t kPktType = 2;
inline constexpr std::size_t kPktPasswordWidth = 8;
inline constexpr std::size_t kPktDateWidth = 20;
inline constexpr std::size_t kPktNameMax = 35;     // longest name written
inline constexpr std::size_t kPktSubjectMax = 71;  // longest subject written

// Packet header offsets; bytes the base does not use are carried through.
inline constexpr std::size_t kPhOrigNode = 0;
inline constexpr std::size_t kPhDestNode = 2;
inline constexpr std::size_t kPhYear = 4;
inline constexpr std::size_t kPhMonth = 6;  // 0..11
inline constexpr std::size_t kPhDay = 8;
inline constexpr std::size_t kPhHour = 10;
inline constexpr std::size_t kPhMinute = 12;
inline constexpr std::size_t kPhSecond = 14;
inline constexpr std::size_t kPhPktType = 18;
inline constexpr std::size_t kPhOrigNet = 20;
inline constexpr std::size_t kPhDestNet = 22;
inline constexpr std::size_t kPhPassword = 26;
inline constexpr std::size_t kPhQOrigZone = 34;
inline constexpr std::size_t kPhQDestZone = 36;
inline constexpr std::size_t kPhOrigZone = 46;
inline constexpr std::size_t kPhDestZone = 48;
inline constexpr std::size_t kPhOrigPoint = 50;
inline constexpr std::size_t kPhDestPoint = 52;
inline constexpr std::size_t kPhAfter = 58;

// Packed message offsets (from the message's type word).
inline constexpr std::size_t kPmType = 0;
inline constexpr std::size_t kPmOrigNode = 2;
inline constexpr std::size_t kPmDestNode = 4;
inline constexpr std::size_t kPmOrigNet = 6;
inline constexpr std::size_t kPmDestNet = 8;
inline constexpr std::size_t kPmAttr = 10;
inline constexpr std::size_t kPmCost = 12;
inline constexpr std::size_t kPmDate = 14;

struct tPktAddress {
  std::uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

// The fields of the packet header the base uses.
struct tPktHeader {
  tPktAddress Orig, Dest;
  std::uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  std::uint16_t PktType = kPktType;
};

// The numeric fields of a packed message; the date text is read in place.
struct tPktMsgHead {
  std::uint16_t Type = kPktType;
  std::uint16_t OrigNode = 0, DestNode = 0, OrigNet = 0, DestNet = 0;
  std::uint16_t Attr = 0, Cost = 0;
};

// Decoding takes the origin and destination zones from the 2+ fields; encoding
// writes a zone into both zone fields of its side. Other bytes stay as they are.
void DecodePktHeader(const std::uint8_t* B, tPktHeader& H);
void EncodePktHeader(const tPktHeader& H, std::uint8_t* B);
void DecodePktMsgHead(const std::uint8_t* B, tPktMsgHead& M);
void EncodePktMsgHead(const tPktMsgHead& M, std::uint8_t* B);

}  // namespace torv
