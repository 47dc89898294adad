// The 190-byte header of a stored message (*.msg file): field offsets and widths.
// The message text follows the header directly.
#pragma once

#include <cstddef>

namespace torv {

inline constexpr std::size_t kMsgHeaderSize = 190;

inline constexpr std::size_t kMsgFromOfs = 0;       // sender name, 36 bytes, NUL-terminated
inline constexpr std::size_t kMsgToOfs = 36;        // recipient name, 36 bytes
inline constexpr std::size_t kMsgSubjectOfs = 72;   // subject, 72 bytes
inline constexpr std::size_t kMsgDateOfs = 144;     // FTS date text, 20 bytes
inline constexpr std::size_t kMsgTimesReadOfs = 164;
inline constexpr std::size_t kMsgDestNodeOfs = 166;
inline constexpr std::size_t kMsgOrigNodeOfs = 168;
inline constexpr std::size_t kMsgCostOfs = 170;
inline constexpr std::size_t kMsgOrigNetOfs = 172;
inline constexpr std::size_t kMsgDestNetOfs = 174;
inline constexpr std::size_t kMsgDateWrittenOfs = 176;  // DOS packed stamp, 4 bytes
inline constexpr std::size_t kMsgDateArrivedOfs = 180;  // DOS packed stamp, 4 bytes
inline constexpr std::size_t kMsgReplyToOfs = 184;
inline constexpr std::size_t kMsgAttrOfs = 186;
inline constexpr std::size_t kMsgNextReplyOfs = 188;

inline constexpr std::size_t kMsgNameWidth = 36;
inline constexpr std::size_t kMsgSubjectWidth = 72;
inline constexpr std::size_t kMsgDateWidth = 20;

}  // namespace torv
